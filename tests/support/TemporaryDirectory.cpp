/*
 * Creates and removes the per-test temporary folders, and supplies the small file, descriptor and
 * environment helpers that the other support code shares. ScopedEnvironment remembers whether the
 * variable existed and what it held, so its destructor can put back either the old value or the
 * absence.
 */
#include "TemporaryDirectory.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace oskel::test {

TemporaryDirectory::TemporaryDirectory()
{
    // mkdtemp replaces the XXXXXX in place, so the string's buffer holds the created folder's path
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "oskel-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    // Every error is collected here and ignored, so the destructor never throws.
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them writable first.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(
                it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

void writeFile(const std::filesystem::path& path, std::string_view content)
{
    std::filesystem::create_directories(path.parent_path());
    // trunc drops any old content; binary writes the bytes unchanged.
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(content.data(), static_cast<std::streamsize>(content.size()));
    // A single check covers both a failed open and a failed write.
    if (!stream)
        throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

std::string readLineAndClose(int descriptor)
{
    std::string line;
    char c;
    // Stops at a newline (which is not kept), at end of file or on a read error.
    while (::read(descriptor, &c, 1) == 1 && c != '\n')
        line.push_back(c);
    ::close(descriptor);
    return line;
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value)
    : m_name(std::move(name))
{
    const char* old = std::getenv(m_name.c_str());
    // Kept apart from m_old, so a variable that was set to an empty value is told apart from one
    // that was unset.
    m_hadOld = old != nullptr;
    if (old)
        m_old = old;
    ::setenv(m_name.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment()
{
    // Puts back the earlier value, or removes the variable if it did not exist before.
    if (m_hadOld)
        ::setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

} // namespace oskel::test
