#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace oskel {

// Binary data that the library file stores as Base64 text (icon images,
// bookmarks). Most of what Oskel does with a library never looks at the
// pictures, which are most of its bytes, so the data stays in the form it was
// read in until someone asks for the bytes, and goes back into the file
// unchanged. Copies share one buffer; the value never changes once made.
class LazyBytes {
public:
    LazyBytes();
    // From the data itself (implicit, so a record field can be set from bytes).
    LazyBytes(std::string bytes);

    // From the text between the quotes of a library file string. Only the
    // exact form the library writer produces — canonical Base64 with every
    // "/" written as "\/" — is kept as it is; for anything else this gives
    // nothing and the caller decodes the text the slow way. With an `owner`
    // of the bytes the text lies in, the text is not copied: the value keeps
    // the owner (the whole file read) alive instead.
    static std::optional<LazyBytes> fromLibraryText(
        std::string_view rawJsonText, std::shared_ptr<const void> owner = nullptr);

    // The data; decoded on first use (thread-safe).
    const std::string& bytes() const;
    // The data as the library writer puts it between quotes.
    std::string_view libraryText() const;
    // The data's length, known without decoding it.
    std::size_t size() const;

    bool operator==(const LazyBytes& other) const;
    bool operator==(std::string_view data) const { return bytes() == data; }

private:
    struct State;
    explicit LazyBytes(std::shared_ptr<const State> state);
    std::shared_ptr<const State> m_state;
};

} // namespace oskel
