# JUCE 7.0.5's String, mended the way the wrappers are (included by
# SorvilWrapperMends.cmake); the core library compiles it.
if(NOT TARGET Sorvil)
    return()
endif()

# A String made from NUL-terminated UTF-8 (every name, argument and variable the
# system hands over) was sized by decoding and then filled by copying the raw
# bytes. Bytes that are not UTF-8 decode short (0xE0 then a letter decodes as the
# end), so the copy ran past the block. One made from a range of UTF-8 kept such
# bytes as they were, and stepping through them later could run past its end;
# one made from a std::string stopped at them. All three now count and copy by
# one rule: each well-formed UTF-8 sequence as it is, each byte of anything else
# as U+FFFD. So every String holds well-formed UTF-8, and a name the framework
# cannot hold names no file rather than a shorter one.
set(counts_then_copies_raw [=[
    template <class CharPointer>
    static CharPointerType createFromCharPointer (const CharPointer text)
    {
        if (text.getAddress() == nullptr || text.isEmpty())
            return CharPointerType (emptyString.text);

        auto bytesNeeded = sizeof (CharType) + CharPointerType::getBytesRequiredFor (text);
        auto dest = createUninitialisedBytes (bytesNeeded);
        CharPointerType (dest).writeAll (text);
        return dest;
    }
]=])
# Kept for the other encodings; UTF-8 takes the overload added after it.
set(utf8_copy [=[

    static_assert (std::is_same<CharPointerType, CharPointer_UTF8>::value, "the UTF-8 copy below writes UTF-8");

    // The length of the well-formed UTF-8 sequence at s (before end), or 0.
    static size_t wellFormedLength (const uint8* s, const uint8* end) noexcept
    {
        const auto lead = s[0];
        if (lead < 0x80)
            return 1;

        size_t length = 0;
        uint8 low = 0x80, high = 0xbf; // the second byte's range
        if (lead >= 0xc2 && lead <= 0xdf)      length = 2;
        else if (lead >= 0xe0 && lead <= 0xef) length = 3;
        else if (lead >= 0xf0 && lead <= 0xf4) length = 4;
        else return 0;

        if (lead == 0xe0) low = 0xa0;  // overlong
        if (lead == 0xed) high = 0x9f; // surrogates
        if (lead == 0xf0) low = 0x90;  // overlong
        if (lead == 0xf4) high = 0x8f; // past U+10FFFF

        if ((size_t) (end - s) < length || s[1] < low || s[1] > high)
            return 0;
        for (size_t i = 2; i < length; ++i)
            if ((s[i] & 0xc0) != 0x80)
                return 0;
        return length;
    }

    static constexpr uint8 replacementCharacter[] = { 0xef, 0xbf, 0xbd }; // U+FFFD

    // UTF-8 up to `end` or a NUL, whatever its bytes.
    static CharPointerType createFromUTF8Bytes (const char* start, const char* end)
    {
        auto* first = reinterpret_cast<const uint8*> (start);
        auto* last = reinterpret_cast<const uint8*> (end);

        auto bytesNeeded = sizeof (CharType);
        for (auto* s = first; s < last && *s != 0;)
        {
            const auto length = wellFormedLength (s, last);
            bytesNeeded += length > 0 ? length : sizeof (replacementCharacter);
            s += length > 0 ? length : 1;
        }

        if (bytesNeeded == sizeof (CharType))
            return CharPointerType (emptyString.text);

        auto dest = createUninitialisedBytes (bytesNeeded);
        auto* d = reinterpret_cast<uint8*> (dest.getAddress());
        for (auto* s = first; s < last && *s != 0;)
        {
            const auto length = wellFormedLength (s, last);
            if (length > 0)
                d = std::copy (s, s + length, d);
            else
                d = std::copy (std::begin (replacementCharacter), std::end (replacementCharacter), d);
            s += length > 0 ? length : 1;
        }
        *d = 0;
        return dest;
    }

    static CharPointerType createFromCharPointer (const CharPointer_UTF8 text)
    {
        if (text.getAddress() == nullptr)
            return CharPointerType (emptyString.text);

        auto* start = text.getAddress();
        return createFromUTF8Bytes (start, start + strlen (start));
    }
]=])
set(utf8_counted_as_copied "${counts_then_copies_raw}${utf8_copy}")

set(range_copied_raw [=[
    static CharPointerType createFromCharPointer (const CharPointerType start, const CharPointerType end)
    {
        if (start.getAddress() == nullptr || start.isEmpty())
            return CharPointerType (emptyString.text);

        auto numBytes = (size_t) (reinterpret_cast<const char*> (end.getAddress())
                                   - reinterpret_cast<const char*> (start.getAddress()));
        auto dest = createUninitialisedBytes (numBytes + sizeof (CharType));
        memcpy (dest.getAddress(), start, numBytes);
        dest.getAddress()[numBytes / sizeof (CharType)] = 0;
        return dest;
    }
]=])
set(range_copied_well_formed [=[
    static CharPointerType createFromCharPointer (const CharPointerType start, const CharPointerType end)
    {
        if (start.getAddress() == nullptr || start.isEmpty())
            return CharPointerType (emptyString.text);

        return createFromUTF8Bytes (start.getAddress(), end.getAddress());
    }
]=])

set(std_string_decoded [=[
String::String (const std::string& s) : text (StringHolderUtils::createFromFixedLength (s.data(), s.size())) {}
]=])
set(std_string_well_formed [=[
String::String (const std::string& s) : text (StringHolderUtils::createFromUTF8Bytes (s.data(), s.data() + s.size())) {}
]=])

sorvil_mend(Sorvil juce_core/text/juce_String.cpp
    counts_then_copies_raw utf8_counted_as_copied
    range_copied_raw range_copied_well_formed
    std_string_decoded std_string_well_formed)

sorvil_compile_mended_module(juce_core)
