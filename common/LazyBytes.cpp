#include "LazyBytes.hpp"

#include "Text.hpp"

#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <mutex>

namespace oskel {

struct LazyBytes::State {
    mutable std::once_flag bytesOnce;
    mutable std::once_flag textOnce;
    mutable std::string bytes;
    mutable std::string text; // the library form, unless it is a view
    // The library form inside bytes that `owner` keeps alive.
    std::shared_ptr<const void> owner;
    std::string_view view;
    bool hasBytes = false;
    bool hasText = false;
    std::size_t size = 0;
};

namespace {

    // The 32-byte steps of isEscapedBase64 on processors with AVX2, from
    // `at` on; leaves `at` where it stopped and `carry` set when a backslash
    // ended the last step. Each byte's class comes from two table lookups,
    // by its high and by its low four bits: a byte is allowed when both
    // lookups share a bit.
    __attribute__((target("avx2,popcnt"))) bool escapedBase64Steps(
        std::string_view text, std::size_t& at, unsigned& carry, std::size_t& backslashCount)
    {
        // Bit n: high four bits 2 + n ("+/" 2, digits and "=" 3, letters and
        // the backslash 4 to 7).
        const __m256i byHigh = _mm256_setr_epi8(0, 0, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, //
            0, 0, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0, 0, 0, 0, 0, 0, 0, 0);
        // Per low four bits, the rows above in which that column is allowed:
        // 0 "0Pp", 1–9 digits and letters, A "JZjz", B "+Kk", C "L\\l",
        // D "=Mm", E "Nn", F "/Oo".
        const __m256i byLow = _mm256_setr_epi8(0x2A, 0x3E, 0x3E, 0x3E, 0x3E, 0x3E, 0x3E, 0x3E, 0x3E, 0x3E, 0x3C, 0x15,
            0x1C, 0x16, 0x14, 0x15, //
            0x2A, 0x3E, 0x3E, 0x3E, 0x3E, 0x3E, 0x3E, 0x3E, 0x3E, 0x3E, 0x3C, 0x15, 0x1C, 0x16, 0x14, 0x15);
        const __m256i lowBits = _mm256_set1_epi8(0x0F);
        const __m256i zero = _mm256_setzero_si256();
        const char* data = text.data();
        for (; at + 32 <= text.size(); at += 32) {
            __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
            __m256i high = _mm256_and_si256(_mm256_srli_epi16(chunk, 4), lowBits);
            __m256i low = _mm256_and_si256(chunk, lowBits);
            __m256i classes = _mm256_and_si256(_mm256_shuffle_epi8(byHigh, high), _mm256_shuffle_epi8(byLow, low));
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(classes, zero)) != 0)
                return false;
            auto slashes
                = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, _mm256_set1_epi8('/'))));
            auto backslashes
                = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, _mm256_set1_epi8('\\'))));
            if (slashes != ((backslashes << 1) | carry))
                return false;
            carry = backslashes >> 31;
            backslashCount += static_cast<std::size_t>(__builtin_popcount(backslashes));
        }
        return true;
    }

    const bool hasAvx2 = [] {
        // Static initialisers may run before the compiler's runtime has
        // looked at the processor.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    }();

    // Whether every byte is in the Base64 alphabet, "=" or a backslash, and
    // every backslash is followed by "/" and every "/" preceded by one; counts
    // the backslashes on the way.
    bool isEscapedBase64(std::string_view text, std::size_t& backslashCount)
    {
        backslashCount = 0;
        std::size_t at = 0;
        unsigned carry = 0; // a backslash ended the previous chunk
        if (hasAvx2 && !escapedBase64Steps(text, at, carry, backslashCount))
            return false;
        auto inRange = [](__m128i chunk, char low, char high) {
            return _mm_and_si128(_mm_cmpgt_epi8(chunk, _mm_set1_epi8(static_cast<char>(low - 1))),
                _mm_cmplt_epi8(chunk, _mm_set1_epi8(static_cast<char>(high + 1))));
        };
        const char* data = text.data();
        // Backslashes are counted per byte lane (a lane holds up to 255) and
        // summed every 255 chunks: a population count per chunk was a call
        // into the compiler's runtime on processors without the instruction.
        const __m128i zero = _mm_setzero_si128();
        __m128i lanes = zero;
        int chunksInLanes = 0;
        auto sumLanes = [&] {
            __m128i sums = _mm_sad_epu8(lanes, zero);
            backslashCount += static_cast<std::size_t>(_mm_cvtsi128_si64(sums))
                + static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
            lanes = zero;
            chunksInLanes = 0;
        };
        for (; at + 16 <= text.size(); at += 16) {
            __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            __m128i slash = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('/'));
            __m128i backslash = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'));
            __m128i allowed = _mm_or_si128(_mm_or_si128(inRange(chunk, 'A', 'Z'), inRange(chunk, 'a', 'z')),
                _mm_or_si128(inRange(chunk, '0', '9'),
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('+')),
                                     _mm_cmpeq_epi8(chunk, _mm_set1_epi8('='))),
                        _mm_or_si128(slash, backslash))));
            if (_mm_movemask_epi8(allowed) != 0xFFFF)
                return false;
            auto slashes = static_cast<unsigned>(_mm_movemask_epi8(slash));
            auto backslashes = static_cast<unsigned>(_mm_movemask_epi8(backslash));
            if (slashes != (((backslashes << 1) | carry) & 0xFFFF))
                return false;
            carry = backslashes >> 15;
            lanes = _mm_sub_epi8(lanes, backslash);
            if (++chunksInLanes == 255)
                sumLanes();
        }
        sumLanes();
        bool afterBackslash = carry != 0;
        for (; at < text.size(); ++at) {
            char c = text[at];
            bool plain
                = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '=';
            if (c == '/') {
                if (!afterBackslash)
                    return false;
                afterBackslash = false;
            } else if (afterBackslash || (!plain && c != '\\')) {
                return false;
            } else {
                afterBackslash = c == '\\';
                backslashCount += afterBackslash;
            }
        }
        return !afterBackslash;
    }

    std::string withoutBackslashes(std::string_view text)
    {
        std::string out;
        out.reserve(text.size());
        std::size_t at = 0;
        while (at < text.size()) {
            const void* found = std::memchr(text.data() + at, '\\', text.size() - at);
            std::size_t end
                = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : text.size();
            out.append(text, at, end - at);
            at = end + 1;
        }
        return out;
    }

    std::string withBackslashes(const std::string& base64)
    {
        std::string out;
        out.reserve(base64.size() + base64.size() / 32);
        std::size_t at = 0;
        while (at < base64.size()) {
            const void* found = std::memchr(base64.data() + at, '/', base64.size() - at);
            std::size_t end
                = found ? static_cast<std::size_t>(static_cast<const char*>(found) - base64.data()) : base64.size();
            out.append(base64, at, end - at);
            if (!found)
                break;
            out += "\\/";
            at = end + 1;
        }
        return out;
    }

} // namespace

LazyBytes::LazyBytes()
    : LazyBytes(std::string())
{
}

LazyBytes::LazyBytes(std::string bytes)
{
    auto state = std::make_shared<State>();
    state->size = bytes.size();
    state->bytes = std::move(bytes);
    state->hasBytes = true;
    m_state = std::move(state);
}

LazyBytes::LazyBytes(std::shared_ptr<const State> state)
    : m_state(std::move(state))
{
}

std::optional<LazyBytes> LazyBytes::fromLibraryText(std::string_view raw, std::shared_ptr<const void> owner)
{
    std::size_t slashes = 0;
    if (!isEscapedBase64(raw, slashes))
        return std::nullopt;
    std::size_t length = raw.size() - slashes;
    if (length % 4 != 0)
        return std::nullopt;
    // "=" only as padding, at most two, and the padded quantum's spare bits
    // zero: otherwise writing the decoded data back would give other text.
    auto firstPad = raw.find('=');
    std::size_t padding = firstPad == std::string_view::npos ? 0 : raw.size() - firstPad;
    if (padding > 2 || (padding > 0 && raw.find_first_not_of('=', firstPad) != std::string_view::npos))
        return std::nullopt;
    if (length > 0) {
        // The last four characters of the unescaped text.
        std::string tail;
        for (std::size_t i = raw.size(); i > 0 && tail.size() < 4; --i)
            if (raw[i - 1] != '\\')
                tail.insert(tail.begin(), raw[i - 1]);
        auto decoded = base64Decode(tail);
        if (!decoded || base64Encode(*decoded) != tail)
            return std::nullopt;
    }
    auto state = std::make_shared<State>();
    if (owner) {
        state->owner = std::move(owner);
        state->view = raw;
    } else {
        state->text.assign(raw);
        state->view = state->text;
    }
    state->hasText = true;
    state->size = length / 4 * 3 - padding;
    return LazyBytes(std::move(state));
}

const std::string& LazyBytes::bytes() const
{
    const State& state = *m_state;
    if (!state.hasBytes) {
        std::call_once(state.bytesOnce, [&] {
            // The text was checked when it was read, so it decodes.
            state.bytes = base64Decode(withoutBackslashes(state.view)).value_or(std::string());
        });
    }
    return state.bytes;
}

std::string_view LazyBytes::libraryText() const
{
    const State& state = *m_state;
    if (!state.hasText) {
        std::call_once(state.textOnce, [&] { state.text = withBackslashes(base64Encode(state.bytes)); });
        return state.text;
    }
    return state.view;
}

std::size_t LazyBytes::size() const { return m_state->size; }

bool LazyBytes::operator==(const LazyBytes& other) const
{
    if (m_state == other.m_state)
        return true;
    if (size() != other.size())
        return false;
    // Both texts are canonical, so equal texts mean equal data and back.
    if (m_state->hasText && other.m_state->hasText)
        return m_state->view == other.m_state->view;
    return bytes() == other.bytes();
}

} // namespace oskel
