#include "PropertyList.hpp"

#include "AtomicFile.hpp"
#include "Text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <plist/plist.h>

namespace oskel {

namespace {

    struct NodeDeleter {
        void operator()(plist_t node) const { plist_free(node); }
    };
    using Node = std::unique_ptr<void, NodeDeleter>;

    // libplist stores dates as whole seconds and microseconds since 2001.
    constexpr double dateLimit = 2147483647.0;

    plist_t makeNode(const PlistValue& value);

    plist_t makeNode(const PlistValue& value)
    {
        struct Visitor {
            plist_t operator()(const std::string& text) const { return plist_new_string(text.c_str()); }
            plist_t operator()(std::int64_t number) const { return plist_new_uint(static_cast<std::uint64_t>(number)); }
            plist_t operator()(double number) const { return plist_new_real(number); }
            plist_t operator()(bool flag) const { return plist_new_bool(flag ? 1 : 0); }
            plist_t operator()(const Date& date) const
            {
                double seconds = std::floor(date.secondsSinceReferenceDate);
                if (!(seconds >= -dateLimit && seconds <= dateLimit))
                    throw PropertyListError("The date cannot be written in a property list.");
                auto micro = static_cast<std::int32_t>((date.secondsSinceReferenceDate - seconds) * 1e6);
                return plist_new_date(static_cast<std::int32_t>(seconds), micro);
            }
            plist_t operator()(const PlistData& data) const
            {
                return plist_new_data(data.bytes.data(), data.bytes.size());
            }
            plist_t operator()(const PlistArray& array) const
            {
                // Owned until complete: an item that cannot be written throws,
                // and what was built so far must not leak.
                Node node(plist_new_array());
                for (const auto& item : array)
                    plist_array_append_item(node.get(), makeNode(item));
                return node.release();
            }
            plist_t operator()(const PlistDictionary& dictionary) const
            {
                Node node(plist_new_dict());
                for (const auto& [key, item] : dictionary) {
                    // The C API would cut the key short at the NUL.
                    if (key.find('\0') != std::string::npos)
                        throw PropertyListError("A key holding a NUL character cannot be written in a property list.");
                    if (!isValidUtf8(key))
                        throw PropertyListError("A key that is not valid UTF-8 cannot be written in a property list.");
                    plist_dict_set_item(node.get(), key.c_str(), makeNode(item));
                }
                return node.release();
            }
        };
        // Strings with an embedded NUL cannot be represented by the C API.
        if (auto text = value.string(); text && text->find('\0') != std::string::npos)
            throw PropertyListError("A text holding a NUL character cannot be written in a property list.");
        // libplist writes malformed UTF-8 as it is, into a file that no reader
        // accepts afterwards.
        if (auto text = value.string(); text && !isValidUtf8(*text))
            throw PropertyListError("A text that is not valid UTF-8 cannot be written in a property list.");
        return std::visit(Visitor {}, value.value);
    }

    std::optional<PlistValue> readNode(plist_t node, int depth)
    {
        // Nesting this deep is never legitimate; refusing it keeps hostile
        // files from exhausting the stack.
        if (!node || depth > 512)
            return std::nullopt;
        switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            // Read with its length: plist_get_string_val asserts (and so
            // aborts the program) on a text holding a NUL character, which a
            // binary file can encode.
            std::uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            std::string result = text ? std::string(text, static_cast<std::size_t>(length)) : std::string {};
            // Texts are UTF-8 in both formats; anything else is malformed.
            if (!isValidUtf8(result))
                return std::nullopt;
            return PlistValue(std::move(result));
        }
        case PLIST_UINT: {
            std::uint64_t number = 0;
            plist_get_uint_val(node, &number);
            return PlistValue(static_cast<std::int64_t>(number));
        }
        case PLIST_UID: {
            std::uint64_t number = 0;
            plist_get_uid_val(node, &number);
            return PlistValue(static_cast<std::int64_t>(number));
        }
        case PLIST_REAL: {
            double number = 0;
            plist_get_real_val(node, &number);
            return PlistValue(number);
        }
        case PLIST_BOOLEAN: {
            std::uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            return PlistValue(flag != 0);
        }
        case PLIST_DATE: {
            std::int32_t seconds = 0;
            std::int32_t micro = 0;
            plist_get_date_val(node, &seconds, &micro);
            return PlistValue(Date { seconds + micro / 1e6 });
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            std::uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            PlistData data { std::string(bytes ? bytes : "", bytes ? length : 0) };
            std::free(bytes);
            return PlistValue(std::move(data));
        }
        case PLIST_ARRAY: {
            PlistArray array;
            std::uint32_t count = plist_array_get_size(node);
            array.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                auto item = readNode(plist_array_get_item(node, i), depth + 1);
                if (!item)
                    return std::nullopt;
                array.push_back(std::move(*item));
            }
            return PlistValue(std::move(array));
        }
        case PLIST_DICT: {
            PlistDictionary dictionary;
            plist_dict_iter iterator = nullptr;
            plist_dict_new_iter(node, &iterator);
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, iterator, &key, &item);
                if (!key)
                    break;
                std::string keyText = key;
                std::free(key);
                if (!isValidUtf8(keyText)) {
                    std::free(iterator);
                    return std::nullopt;
                }
                auto value = readNode(item, depth + 1);
                if (!value) {
                    std::free(iterator);
                    return std::nullopt;
                }
                dictionary.insert_or_assign(std::move(keyText), std::move(*value));
            }
            std::free(iterator);
            return PlistValue(std::move(dictionary));
        }
        default:
            return std::nullopt;
        }
    }

    // libplist builds and frees nested containers recursively, so a file
    // nested a few hundred thousand levels deep would exhaust the stack before
    // any of our checks ran. These scanners measure the nesting first; the
    // binary one also refuses keys that libplist cannot hand out.
    constexpr int maximumDepth = 512;

    bool xmlNestingWithinLimit(std::string_view bytes)
    {
        int depth = 0;
        for (std::size_t at = bytes.find('<'); at != std::string_view::npos; at = bytes.find('<', at + 1)) {
            std::string_view tag = bytes.substr(at + 1, 7);
            bool closing = !tag.empty() && tag[0] == '/';
            if (closing)
                tag.remove_prefix(1);
            std::size_t length = tag.rfind("array", 0) == 0 ? 5 : tag.rfind("dict", 0) == 0 ? 4 : 0;
            if (length == 0)
                continue;
            std::size_t end = bytes.find('>', at);
            if (end == std::string_view::npos)
                return true; // malformed; the parser refuses it
            if (closing)
                --depth;
            else if (bytes[end - 1] != '/' && ++depth > maximumDepth)
                return false;
        }
        return true;
    }

    std::uint64_t readBigEndian(std::string_view bytes, std::size_t offset, std::size_t size)
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
        return value;
    }

    bool binaryWithinLimits(std::string_view bytes)
    {
        if (bytes.size() < 8 + 32)
            return true; // too short to hold anything nested; the parser decides
        std::size_t trailer = bytes.size() - 32;
        std::size_t offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
        std::size_t referenceSize = static_cast<unsigned char>(bytes[trailer + 7]);
        std::uint64_t objectCount = readBigEndian(bytes, trailer + 8, 8);
        std::uint64_t topObject = readBigEndian(bytes, trailer + 16, 8);
        std::uint64_t tableOffset = readBigEndian(bytes, trailer + 24, 8);
        if (offsetSize == 0 || offsetSize > 8 || referenceSize == 0 || referenceSize > 8 || topObject >= objectCount
            || tableOffset > trailer || objectCount > (trailer - tableOffset) / offsetSize)
            return true; // malformed; the parser refuses it
        auto objectOffset = [&](std::uint64_t index) {
            return readBigEndian(bytes, static_cast<std::size_t>(tableOffset + index * offsetSize), offsetSize);
        };
        // Whether a string object holds a NUL character (an ASCII string a 0
        // byte, a UTF-16 string a 0 unit). libplist asserts, and so aborts the
        // program, when it hands out such a dictionary key, so a file with one
        // is refused before it is parsed.
        auto holdsNul = [&](std::uint64_t index) {
            std::uint64_t offset = objectOffset(index);
            if (offset >= trailer)
                return false;
            auto marker = static_cast<unsigned char>(bytes[offset]);
            unsigned kind = marker >> 4;
            if (kind != 0x5 && kind != 0x6)
                return false;
            std::uint64_t count = marker & 0x0F;
            std::size_t cursor = static_cast<std::size_t>(offset) + 1;
            if (count == 0x0F) {
                if (cursor >= trailer || (static_cast<unsigned char>(bytes[cursor]) >> 4) != 0x1)
                    return false;
                std::size_t size = std::size_t { 1 } << (static_cast<unsigned char>(bytes[cursor]) & 0x03);
                if (cursor + 1 + size > trailer)
                    return false;
                count = readBigEndian(bytes, cursor + 1, size);
                cursor += 1 + size;
            }
            std::size_t unit = kind == 0x6 ? 2 : 1;
            if (count > (trailer - cursor) / unit)
                return false; // runs past the objects; the parser refuses it
            for (std::uint64_t i = 0; i < count; ++i)
                if (readBigEndian(bytes, static_cast<std::size_t>(cursor + i * unit), unit) == 0)
                    return true;
            return false;
        };
        bool keyWithNul = false;
        std::vector<bool> keyScanned(static_cast<std::size_t>(objectCount), false);
        // The references of a container object, or none for a scalar.
        auto references = [&](std::uint64_t index, std::vector<std::uint64_t>& children) {
            children.clear();
            std::uint64_t offset = objectOffset(index);
            if (offset >= trailer)
                return;
            auto marker = static_cast<unsigned char>(bytes[offset]);
            unsigned kind = marker >> 4;
            if (kind != 0xA && kind != 0xC && kind != 0xD)
                return;
            std::uint64_t count = marker & 0x0F;
            std::size_t cursor = static_cast<std::size_t>(offset) + 1;
            if (count == 0x0F) {
                if (cursor >= trailer)
                    return;
                std::size_t size = std::size_t { 1 } << (static_cast<unsigned char>(bytes[cursor]) & 0x03);
                if (cursor + 1 + size > trailer)
                    return;
                count = readBigEndian(bytes, cursor + 1, size);
                cursor += 1 + size;
            }
            std::uint64_t keys = kind == 0xD ? count : 0;
            if (kind == 0xD)
                count *= 2;
            if (count > (trailer - cursor) / referenceSize)
                return;
            for (std::uint64_t i = 0; i < count; ++i) {
                std::uint64_t child = readBigEndian(bytes, cursor + i * referenceSize, referenceSize);
                if (child < objectCount) {
                    // Each key object is scanned once, however many
                    // dictionaries share it.
                    if (i < keys && !keyScanned[child]) {
                        keyScanned[child] = true;
                        keyWithNul = keyWithNul || holdsNul(child);
                    }
                    children.push_back(child);
                }
            }
        };
        // Depth-first with an explicit stack; each object is finished once,
        // and a reference back to an object still open is a cycle.
        enum : std::uint8_t { unvisited, open, done };
        std::vector<std::uint8_t> state(static_cast<std::size_t>(objectCount), unvisited);
        // Height of each finished object, so that a shared object reached again
        // on a deeper path still counts with everything below it.
        std::vector<int> height(static_cast<std::size_t>(objectCount), 0);
        struct Frame {
            std::uint64_t index;
            std::vector<std::uint64_t> children;
            std::size_t next = 0;
            int tallestChild = 0;
        };
        std::vector<Frame> stack;
        stack.push_back({ topObject, {} });
        references(topObject, stack.back().children);
        state[topObject] = open;
        while (!stack.empty() && !keyWithNul) {
            Frame& frame = stack.back();
            if (frame.next < frame.children.size()) {
                std::uint64_t child = frame.children[frame.next++];
                if (state[child] == open)
                    return false;
                if (state[child] == done) {
                    if (stack.size() + static_cast<std::size_t>(height[child]) > maximumDepth)
                        return false;
                    frame.tallestChild = std::max(frame.tallestChild, height[child]);
                    continue;
                }
                if (stack.size() >= static_cast<std::size_t>(maximumDepth))
                    return false;
                state[child] = open;
                Frame next { child, {} };
                references(child, next.children);
                stack.push_back(std::move(next));
                continue;
            }
            state[frame.index] = done;
            height[frame.index] = frame.tallestChild + 1;
            int finished = height[frame.index];
            stack.pop_back();
            if (!stack.empty())
                stack.back().tallestChild = std::max(stack.back().tallestChild, finished);
        }
        return !keyWithNul;
    }

} // namespace

std::optional<PlistValue> parsePropertyList(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    bool binary = bytes.substr(0, 8) == "bplist00";
    // XML has no way to hold a raw NUL character, and libplist reads a text
    // that contains one as garbled bytes; such a file is malformed.
    if (!binary && bytes.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (!(binary ? binaryWithinLimits(bytes) : xmlNestingWithinLimit(bytes)))
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    Node owner(root);
    return readNode(root, 0);
}

std::string serializePropertyList(const PlistValue& value, PlistFormat format)
{
    Node root(makeNode(value));
    char* bytes = nullptr;
    std::uint32_t length = 0;
    if (format == PlistFormat::xml)
        plist_to_xml(root.get(), &bytes, &length);
    else
        plist_to_bin(root.get(), &bytes, &length);
    if (!bytes)
        throw PropertyListError("The property list could not be serialised.");
    std::string result(bytes, length);
    if (format == PlistFormat::xml)
        plist_to_xml_free(bytes);
    else
        plist_to_bin_free(bytes);
    return result;
}

std::optional<PlistValue> readPropertyListFile(const std::filesystem::path& path)
{
    auto bytes = readWholeFile(path);
    if (!bytes)
        return std::nullopt;
    return parsePropertyList(*bytes);
}

void writePropertyListFile(const PlistValue& value, const std::filesystem::path& path, PlistFormat format)
{
    writeFileAtomically(path, serializePropertyList(value, format));
}

} // namespace oskel
