// parsePropertyList on raw bytes, then the instance record on what parsed, and
// both serialisations of it read back.
#include "FuzzCheck.hpp"
#include "common/InstanceConfig.hpp"
#include "common/PropertyList.hpp"

#include <cstddef>
#include <cstdint>

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto value = parsePropertyList(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value)
        return 0;
    // A record decoded from the parsed value must decode again after its own encoding. Only
    // success is checked here, not equality.
    if (auto config = decodeInstanceConfig(*value)) {
        PlistValue encoded(encodeInstanceConfig(*config));
        auto again = decodeInstanceConfig(encoded);
        FUZZ_CHECK(again.has_value());
    }
    // A serialisation may refuse a value with PropertyListError, and that format is then skipped.
    // Any bytes it does produce must parse again.
    for (auto format : { PlistFormat::xml, PlistFormat::binary }) {
        std::string bytes;
        try {
            bytes = serializePropertyList(*value, format);
        } catch (const PropertyListError&) {
            continue;
        }
        FUZZ_CHECK(parsePropertyList(bytes).has_value());
    }
    return 0;
}
