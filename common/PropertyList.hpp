#pragma once

#include "Date.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace oskel {

struct PlistValue;
using PlistArray = std::vector<PlistValue>;
// Keys in code-point order: the order in which dictionaries are written.
using PlistDictionary = std::map<std::string, PlistValue>;

// Raw bytes, kept apart from text so that <data> and <string> never mix.
struct PlistData {
    std::string bytes;
    bool operator==(const PlistData&) const = default;
};

// One property-list value. Integers are signed 64-bit: the format stores them
// as two's complement, so negative values survive a round trip.
struct PlistValue {
    using Storage = std::variant<std::string, std::int64_t, double, bool, Date, PlistData, PlistArray, PlistDictionary>;
    Storage value;

    PlistValue()
        : value(std::string {})
    {
    }
    PlistValue(std::string text)
        : value(std::move(text))
    {
    }
    PlistValue(const char* text)
        : value(std::string(text))
    {
    }
    PlistValue(std::int64_t number)
        : value(number)
    {
    }
    PlistValue(int number)
        : value(static_cast<std::int64_t>(number))
    {
    }
    PlistValue(double number)
        : value(number)
    {
    }
    PlistValue(bool flag)
        : value(flag)
    {
    }
    PlistValue(Date date)
        : value(date)
    {
    }
    PlistValue(PlistData data)
        : value(std::move(data))
    {
    }
    PlistValue(PlistArray array)
        : value(std::move(array))
    {
    }
    PlistValue(PlistDictionary dictionary)
        : value(std::move(dictionary))
    {
    }

    const std::string* string() const { return std::get_if<std::string>(&value); }
    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&value); }
    const double* real() const { return std::get_if<double>(&value); }
    const bool* boolean() const { return std::get_if<bool>(&value); }
    const Date* date() const { return std::get_if<Date>(&value); }
    const PlistData* data() const { return std::get_if<PlistData>(&value); }
    const PlistArray* array() const { return std::get_if<PlistArray>(&value); }
    const PlistDictionary* dictionary() const { return std::get_if<PlistDictionary>(&value); }
    PlistDictionary* dictionary() { return std::get_if<PlistDictionary>(&value); }

    bool operator==(const PlistValue&) const = default;
};

// Raised when a value cannot be serialised.
class PropertyListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class PlistFormat { xml, binary };

// Parses a property list of either format. Malformed input yields nothing.
std::optional<PlistValue> parsePropertyList(std::string_view bytes);

// Serialises in the given format: XML with the standard header and DOCTYPE,
// or "bplist00" binary. Raises PropertyListError.
std::string serializePropertyList(const PlistValue& value, PlistFormat format);

// Reads and parses a whole file; any failure yields nothing.
std::optional<PlistValue> readPropertyListFile(const std::filesystem::path& path);

// Serialises and replaces the file atomically. Raises PropertyListError or FileError.
void writePropertyListFile(const PlistValue& value, const std::filesystem::path& path, PlistFormat format);

} // namespace oskel
