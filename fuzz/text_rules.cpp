// The text rules applied to what users type, paste or sites send: argument and
// environment text, web addresses, draft and display names, bundle file
// names, shell quoting and Base64.
#include "FuzzCheck.hpp"
#include "common/Text.hpp"
#include "manager/bundle/BundleLocation.hpp"
#include "manager/bundle/LauncherScript.hpp"
#include "manager/ui/InstanceDrafts.hpp"
#include "manager/ui/InstanceFormRules.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    for (const auto& argument : parseArgumentsText(bytes))
        FUZZ_CHECK(!argument.empty());
    auto environment = parseEnvironmentText(bytes);
    FUZZ_CHECK(parseEnvironmentText(environmentText(environment)) == environment);

    auto address = normalizeWebAddress(bytes);
    if (address)
        FUZZ_CHECK(!address->host.empty());

    // The title is the text up to the first NUL; the rest stands for the address.
    auto split = bytes.find('\0');
    std::string title(bytes.substr(0, split));
    std::string rest(split == std::string_view::npos ? std::string_view() : bytes.substr(split + 1));
    (void)webDraftName(title, address ? address->url : rest, address ? address->host : rest);
    (void)webDraftName(std::nullopt, rest, "");

    auto clean = cleanDisplayName(bytes);
    FUZZ_CHECK(cleanDisplayName(clean) == clean);

    auto fileName = bundleFileName(bytes);
    FUZZ_CHECK(!fileName.empty());
    FUZZ_CHECK(fileName.size() + std::string_view(" 99.app").size() <= 255);
    FUZZ_CHECK(fileName.find('/') == std::string::npos && fileName.find('\0') == std::string::npos);

    auto quoted = shellQuote(bytes);
    FUZZ_CHECK(quoted.size() >= 2 && quoted.front() == '\'' && quoted.back() == '\'');
    (void)shellPathWord(bytes);

    if (auto decoded = base64Decode(bytes))
        FUZZ_CHECK(base64Decode(base64Encode(*decoded)) == decoded);
    FUZZ_CHECK(base64Decode(base64Encode(bytes)) == std::string(bytes));
    return 0;
}
