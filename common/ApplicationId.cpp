/*
 * Maps a bundle identifier to an application id in one pass over its dot-separated elements,
 * escaping each as the header describes, then puts a fixed namespace in front when the result has
 * only one element.
 */
#include "ApplicationId.hpp"

namespace oskel {

std::string applicationIdForBundleIdentifier(std::string_view bundleIdentifier)
{
    std::string id;
    id.reserve(bundleIdentifier.size() + 2);
    std::size_t start = 0;
    while (true) {
        auto dot = bundleIdentifier.find('.', start);
        auto element
            = bundleIdentifier.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // A dot goes before every element but the first; for example "a..9b" gives "a._.x9b", and
        // a lone "app" becomes the fixed prefix followed by "app".
        if (!id.empty() || start > 0)
            id.push_back('.');
        if (element.empty())
            id.push_back('_');
        else if (element.front() >= '0' && element.front() <= '9')
            id.push_back('x');
        for (char character : element) {
            bool allowed = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')
                || (character >= '0' && character <= '9') || character == '_' || character == '-';
            id.push_back(allowed ? character : '_');
        }
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    // A D-Bus name needs at least two elements.
    if (id.find('.') == std::string::npos)
        id = "com.norvane.oskel." + id;
    return id;
}

} // namespace oskel
