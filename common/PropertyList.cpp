#include "PropertyList.hpp"

#include "AtomicFile.hpp"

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
                plist_t node = plist_new_array();
                for (const auto& item : array)
                    plist_array_append_item(node, makeNode(item));
                return node;
            }
            plist_t operator()(const PlistDictionary& dictionary) const
            {
                plist_t node = plist_new_dict();
                for (const auto& [key, item] : dictionary)
                    plist_dict_set_item(node, key.c_str(), makeNode(item));
                return node;
            }
        };
        // Strings with an embedded NUL cannot be represented by the C API.
        if (auto text = value.string(); text && text->find('\0') != std::string::npos)
            throw PropertyListError("A text holding a NUL character cannot be written in a property list.");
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
            char* text = nullptr;
            plist_get_string_val(node, &text);
            std::string result = text ? text : "";
            std::free(text);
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

} // namespace

std::optional<PlistValue> parsePropertyList(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max())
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
