/*
 * Checks a saved state's bytes before the framework parses them, then repairs and migrates the
 * resulting value tree. A blob has to pass a strict XML scan; a second, looser scan accepts text
 * with comments, CDATA and either kind of quote. StateRecords finds a parameter's value as a root
 * property or as a child record, and the migration steps share one view of the tree, so its id
 * index is built once. A cleaning pass then leaves one legal record per parameter. The last part
 * turns the arpeggiator's packed words into properties and back, with defaults stored as absent
 * properties.
 */
#include "processor/StateTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kavro
{
namespace
{
constexpr juce::uint32 kStateBlobMagic = 0x21324356; // "VC2!", the framework's XML blob
constexpr int kStateBlobHeaderBytes = 8;             // magic, then the text length

// --- plain state XML ----------------------------------------------------------------------
bool isXmlSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// ASCII only: the framework also takes other letters, which this check then refuses.
bool isXmlNameChar (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || c == '_' || c == '-' || c == ':' || c == '.';
}

// A cursor over text that it neither owns nor copies, so the buffer must outlive it. The methods
// move pos forward only, and a false result from the skip methods may leave pos part-way through
// an item; the scans below therefore give up on the first failure instead of trying another
// reading.
struct XmlScanner
{
    const char* text;
    std::size_t size;
    std::size_t pos = 0;

    bool atEnd() const noexcept { return pos >= size; }
    // Gives '\0' beyond the end, so callers can look ahead without a bounds test. That value is
    // unambiguous because both scans cut size at the first zero byte.
    char peek (std::size_t ahead = 0) const noexcept { return pos + ahead < size ? text[pos + ahead] : '\0'; }

    // Tells whether it moved, which the attribute loops use to insist on white space before a
    // name.
    bool skipSpace() noexcept
    {
        const auto start = pos;
        while (! atEnd() && isXmlSpace (text[pos]))
            ++pos;
        return pos != start;
    }

    // Hands back an offset and a length into the text instead of a copy. With no name character at
    // the cursor the length is 0, the result false and pos unchanged.
    bool readName (std::size_t& start, std::size_t& length) noexcept
    {
        start = pos;
        while (! atEnd() && isXmlNameChar (text[pos]))
            ++pos;
        length = pos - start;
        return length > 0;
    }

    bool expect (char c) noexcept
    {
        if (atEnd() || text[pos] != c)
            return false;
        ++pos;
        return true;
    }

    // Leaves the cursor just after the terminator. The bound is written as a sum because size -
    // length would wrap round to a huge number when less text is left than the terminator needs.
    bool skipPast (const char* terminator) noexcept
    {
        const auto length = std::strlen (terminator);
        for (; pos + length <= size; ++pos)
        {
            if (std::memcmp (text + pos, terminator, length) == 0)
            {
                pos += length;
                return true;
            }
        }
        return false;
    }

    // One of the references the framework writes: a named one of the five, or a
    // decimal or hexadecimal character number, always closed by ";". Anything else
    // could make the framework's parser read past the closing quote.
    bool skipReference() noexcept
    {
        for (const char* named : { "&amp;", "&quot;", "&apos;", "&lt;", "&gt;" })
        {
            const auto length = std::strlen (named);
            if (pos + length <= size && std::memcmp (text + pos, named, length) == 0)
            {
                pos += length;
                return true;
            }
        }

        if (peek (1) != '#')
            return false;

        // The cursor still stands on "&", so the digits start two characters on, or three with an
        // "x". For "#x41;" after the ampersand, hex is true, the loop takes "4" and "1", and pos
        // ends just after the semicolon.
        auto p = pos + 2;
        const bool hex = p < size && (text[p] == 'x' || text[p] == 'X');
        if (hex)
            ++p;

        const auto digitsStart = p;
        const std::size_t maxDigits = hex ? 8 : 12; // the framework's limits
        auto isDigit = [hex] (char c) { return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))); };
        while (p < size && p - digitsStart < maxDigits && isDigit (text[p]))
            ++p;

        // A number with more digits than the limit also ends here: the loop stops at maxDigits,
        // and the next character is then a digit and not ";".
        if (p == digitsStart || p >= size || text[p] != ';')
            return false;
        pos = p + 1;
        return true;
    }

    // A double-quoted value as the framework writes it: "<" and ">" always escaped.
    bool skipAttributeValue() noexcept
    {
        if (! expect ('"'))
            return false;

        while (! atEnd())
        {
            const char c = text[pos];
            if (c == '"')
            {
                ++pos;
                return true;
            }
            if (c == '<' || c == '>')
                return false;
            if (c == '&')
            {
                if (! skipReference())
                    return false;
                // The reference has already moved the cursor, so the step at the end of the loop
                // must not run as well; it would skip a character unchecked, possibly the closing
                // quote.
                continue;
            }
            ++pos;
        }
        return false;
    }
};

// The attribute names of one start tag. XML allows each name once in a tag, and
// the framework's value trees keep only the last of a repeated one, so a save
// would silently drop what the first one said.
class AttributeNames
{
public:
    // Keeps the pointer only. The names added later are offsets into this same text, so it has to
    // be the buffer that the scanner walks.
    explicit AttributeNames (const char* textIn) noexcept : text (textIn) {}

    void startTag() noexcept { names.clear(); }
    void add (std::size_t start, std::size_t length) { names.push_back ({ start, length }); }

    // Sorts the names so that equal ones become neighbours, which keeps a tag with a great many
    // attributes from costing a comparison of every pair. The sort loses the order in the tag, so
    // call it once the last name is in. Comparison is by byte: "id" and "ID" count as different.
    bool allDistinct()
    {
        if (names.size() < 2)
            return true;
        // Length decides first, so memcmp only ever compares names of equal length and cannot read
        // beyond the shorter one.
        const auto less = [this] (const Span& a, const Span& b)
        {
            if (a.length != b.length)
                return a.length < b.length;
            return std::memcmp (text + a.start, text + b.start, a.length) < 0;
        };
        std::sort (names.begin(), names.end(), less);
        return std::adjacent_find (names.begin(), names.end(), [this] (const Span& a, const Span& b)
               { return a.length == b.length && std::memcmp (text + a.start, text + b.start, a.length) == 0; })
            == names.end();
    }

private:
    struct Span { std::size_t start, length; };
    const char* text;
    std::vector<Span> names;
};
} // namespace

// Accepts only the narrow form of XML that a saved state has: an optional declaration, then one
// root element of nested tags with double-quoted attributes and no text between them. It builds
// nothing; it walks the text once and answers yes or no. Text that stops early, such as a root
// that is never closed, is refused, and so is empty text.
bool isPlainStateXml (const char* text, std::size_t numBytes)
{
    if (text == nullptr)
        return false;

    // The framework's text ends at its first zero byte.
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, numBytes));
    XmlScanner in { text, zero != nullptr ? (std::size_t) (zero - text) : numBytes };

    in.skipSpace();
    if (in.peek() == '<' && in.peek (1) == '?')
    {
        in.pos += 2;
        if (! in.skipPast ("?>"))
            return false;
    }

    struct NameSpan { std::size_t start, length; };
    // A stack of the names of the elements still open, with the innermost at depth - 1. It has a
    // fixed size, so nesting costs neither recursion nor allocation. For a root "a" holding an
    // empty "b", "a" is pushed, "b" is not, and the closing tag of "a" takes depth back to 0.
    std::array<NameSpan, kMaxStateXmlDepth> open {};
    int depth = 0;
    bool rootClosed = false;
    AttributeNames attributes (text);

    for (;;)
    {
        in.skipSpace();
        if (in.atEnd())
            return rootClosed;
        if (rootClosed || ! in.expect ('<'))
            return false; // text, or anything after the root element

        if (in.expect ('/'))
        {
            NameSpan name {};
            if (depth == 0 || ! in.readName (name.start, name.length))
                return false;
            // The depth test just above has to come first: with nothing open, depth - 1 would
            // index far outside the array.
            const auto& expected = open[(std::size_t) depth - 1];
            if (name.length != expected.length
                || std::memcmp (text + name.start, text + expected.start, name.length) != 0)
                return false;
            in.skipSpace();
            if (! in.expect ('>'))
                return false;
            rootClosed = (--depth == 0);
            continue;
        }

        NameSpan name {};
        if (! in.readName (name.start, name.length))
            return false; // also "<!" (comments, CDATA, DTD) and a second "<?"

        attributes.startTag();
        for (;;)
        {
            const bool spaced = in.skipSpace();

            if (in.peek() == '/' && in.peek (1) == '>')
            {
                in.pos += 2;
                // An empty element is never pushed, so it ends the document only when nothing is
                // open around it.
                rootClosed = (depth == 0);
                break;
            }

            if (in.expect ('>'))
            {
                // Tested before the push, as the array has exactly this many places. An empty
                // element inside the deepest open one still passes, because it needs no place.
                if (depth == kMaxStateXmlDepth)
                    return false;
                open[(std::size_t) depth++] = name;
                break;
            }

            std::size_t attributeStart = 0, attributeLength = 0;
            // White space has to come before each attribute, so a="1"b="2" is refused at the "b".
            if (! spaced || ! in.readName (attributeStart, attributeLength))
                return false;
            attributes.add (attributeStart, attributeLength);
            in.skipSpace();
            if (! in.expect ('='))
                return false;
            in.skipSpace();

            if (! in.skipAttributeValue())
                return false;
        }

        // Reached from both ways out of the attribute loop, so empty tags are tested as well as
        // opening ones.
        if (! attributes.allDistinct())
            return false;
    }
}

namespace
{
// Names from outside may use any letters; bytes of multi-byte UTF-8 characters count as name bytes.
bool isAnyXmlNameByte (char c) noexcept { return isXmlNameChar (c) || (unsigned char) c >= 0x80; }

// Moves over a name and leaves its start to the caller, which notes pos beforehand and takes the
// difference as the length.
bool readAnyName (XmlScanner& in) noexcept
{
    const auto start = in.pos;
    while (! in.atEnd() && isAnyXmlNameByte (in.text[in.pos]))
        ++in.pos;
    return in.pos != start;
}

// Only looks; the cursor stays, so callers add the literal's length themselves when they accept
// it.
bool startsWith (const XmlScanner& in, const char* literal) noexcept
{
    const auto length = std::strlen (literal);
    return in.pos + length <= in.size && std::memcmp (in.text + in.pos, literal, length) == 0;
}

// Comments and processing instructions; "<!" of anything else (a DTD) is refused by the caller.
bool skipMiscellany (XmlScanner& in, bool& skipped) noexcept
{
    skipped = true;
    if (startsWith (in, "<!--"))
    {
        // Stepping over the whole opening first keeps its dashes from serving as part of the end:
        // "<!-->" is an unfinished comment here, not an empty one.
        in.pos += 4;
        return in.skipPast ("-->");
    }
    if (startsWith (in, "<?"))
    {
        in.pos += 2;
        return in.skipPast ("?>");
    }
    skipped = false;
    return true;
}

// Single- or double-quoted; "<" never, "&" only as a reference the parser knows.
bool skipAnyAttributeValue (XmlScanner& in) noexcept
{
    // The value ends at the same kind of quote that opened it, so the other kind may stand inside.
    // Unlike the strict scan, this one lets ">" through. At the end of the text peek gives '\0',
    // which is neither quote, so the value is refused.
    const char quote = in.peek();
    if (quote != '"' && quote != '\'')
        return false;
    ++in.pos;

    while (! in.atEnd())
    {
        const char c = in.text[in.pos];
        if (c == quote)
        {
            ++in.pos;
            return true;
        }
        if (c == '<')
            return false;
        if (c == '&')
        {
            if (! in.skipReference())
                return false;
            continue;
        }
        ++in.pos;
    }
    return false;
}
} // namespace

// The looser counterpart of isPlainStateXml, with the same stack of open names, depth limit and
// test for repeated attributes. It also takes text and CDATA inside elements, comments, single
// quotes and names with letters beyond ASCII. A document type declaration is refused, since it is
// neither a comment, nor CDATA, nor a tag with a readable name.
bool isGuardedXmlText (const char* text, std::size_t numBytes)
{
    if (text == nullptr)
        return false;

    const auto* zero = static_cast<const char*> (std::memchr (text, 0, numBytes));
    XmlScanner in { text, zero != nullptr ? (std::size_t) (zero - text) : numBytes };

    // A UTF-8 byte order mark is allowed only at the very start, before white space; anywhere else
    // outside the root its bytes count as stray text.
    if (startsWith (in, "\xEF\xBB\xBF"))
        in.pos += 3;

    // Prolog: declaration, comments and processing instructions only.
    for (;;)
    {
        in.skipSpace();
        bool skipped = false;
        if (! skipMiscellany (in, skipped))
            return false;
        if (! skipped)
            break;
    }

    struct NameSpan { std::size_t start, length; };
    std::array<NameSpan, kMaxStateXmlDepth> open {};
    int depth = 0;
    bool rootClosed = false;
    AttributeNames attributes (text);

    for (;;)
    {
        // Outside the root only white space may stand between items. Inside an element it is
        // ordinary text, and the branch below steps over it one byte at a time.
        if (depth == 0)
            in.skipSpace();
        if (in.atEnd())
            return rootClosed;

        if (in.peek() != '<')
        {
            if (depth == 0)
                return false; // text outside the root element
            if (in.peek() == '&')
            {
                if (! in.skipReference())
                    return false;
            }
            else
            {
                ++in.pos;
            }
            continue;
        }

        // The framework's parser loops for ever on a processing instruction that
        // text follows inside an element, and its own writer never puts one there.
        if (depth > 0 && startsWith (in, "<?"))
            return false;

        // Comments are passed over at any depth, processing instructions only outside the root
        // because of the test above. Both may also follow the closed root, which is why the test
        // for a second root comes after this.
        bool skipped = false;
        if (! skipMiscellany (in, skipped))
            return false;
        if (skipped)
            continue;

        if (startsWith (in, "<![CDATA["))
        {
            // Nine is the length of the opening literal. Its content may hold "<" and "&" freely,
            // so the scan jumps straight to the end mark without looking at references.
            in.pos += 9;
            if (depth == 0 || ! in.skipPast ("]]>"))
                return false;
            continue;
        }

        ++in.pos; // '<'
        if (rootClosed)
            return false; // a second root element

        if (in.expect ('/'))
        {
            const auto nameStart = in.pos;
            if (depth == 0 || ! readAnyName (in))
                return false;
            const auto& expected = open[(std::size_t) depth - 1];
            if (in.pos - nameStart != expected.length
                || std::memcmp (text + nameStart, text + expected.start, expected.length) != 0)
                return false;
            in.skipSpace();
            if (! in.expect ('>'))
                return false;
            rootClosed = (--depth == 0);
            continue;
        }

        const NameSpan name { in.pos, 0 };
        if (! readAnyName (in))
            return false; // also "<!DOCTYPE" and any other "<!"
        // The length is known only after readAnyName has moved the cursor, hence a second span;
        // this complete one goes on the stack for the closing tag to match.
        const NameSpan openName { name.start, in.pos - name.start };

        attributes.startTag();
        for (;;)
        {
            const bool spaced = in.skipSpace();

            if (in.peek() == '/' && in.peek (1) == '>')
            {
                in.pos += 2;
                rootClosed = (depth == 0);
                break;
            }

            if (in.expect ('>'))
            {
                if (depth == kMaxStateXmlDepth)
                    return false;
                open[(std::size_t) depth++] = openName;
                break;
            }

            const auto attributeStart = in.pos;
            if (! spaced || ! readAnyName (in))
                return false;
            attributes.add (attributeStart, in.pos - attributeStart);
            in.skipSpace();
            if (! in.expect ('='))
                return false;
            in.skipSpace();
            if (! skipAnyAttributeValue (in))
                return false;
        }

        if (! attributes.allDistinct())
            return false;
    }
}

// The gate between a host's bytes and the framework's parser: size limits, magic number, stored
// text length and the strict scan all have to pass first. A failure gives a null pointer, on which
// setStateInformation returns before it has changed anything. The size test comes first because
// the header reads need eight bytes.
std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= kStateBlobHeaderBytes || sizeInBytes > kMaxStateBlobBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kStateBlobMagic)
        return {};

    // A length beyond the data is cut to the data, as the framework does.
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    // The length is stored unsigned, so one of 2^31 or more turns negative in the cast and is
    // refused together with zero.
    if (length <= 0)
        return {};

    // Works out how much text there is to scan: 100 bytes of data with a stored length of 500 give
    // min (92, 500) = 92 bytes, while a stored length of 40 gives 40.
    const auto textBytes = (std::size_t) std::min (sizeInBytes - kStateBlobHeaderBytes, length);
    if (! isPlainStateXml (bytes + kStateBlobHeaderBytes, textBytes))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}

// --- value conversions --------------------------------------------------------------------
namespace
{
// The framework's decimal reading (leading whitespace, an optional "-", digits up to the
// first other character, wrapping on overflow), done in unsigned arithmetic throughout.
template <typename Int>
Int parseDecimal (const juce::String& text) noexcept
{
    using UInt = std::make_unsigned_t<Int>;
    auto p = text.getCharPointer(); // into the caller's text: a trimmed copy would be freed while read
    p.incrementToEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;

    // Unsigned overflow wraps by definition, where a signed one would be undefined. As a 32-bit
    // int, "4294967297" gives 1, "-12abc" gives -12, and "+5" or an empty text gives 0, because
    // the loop stops at the first character that is not a digit.
    UInt v = 0;
    for (auto c = p.getAndAdvance(); c >= '0' && c <= '9'; c = p.getAndAdvance())
        v = (UInt) (v * 10u + (UInt) (c - '0'));

    // Negated while still unsigned, so the lowest value works too: "-2147483648" builds
    // 2147483648, which has no positive int, and 0 - v gives the bit pattern of the minimum.
    return (Int) (negative ? (UInt) (UInt { 0 } - v) : v);
}

// Converting a double outside the integer's range is undefined, so the limits are applied before
// the cast. Values in range lose their fraction towards zero: 2.9 gives 2 and -2.9 gives -2. NaN
// compares false with both limits and needs its own test.
template <typename Int>
Int saturate (double d) noexcept
{
    if (std::isnan (d))
        return 0;
    if (d <= (double) std::numeric_limits<Int>::min())
        return std::numeric_limits<Int>::min();
    // The test is >= because the largest int64 has no exact double and rounds up to 2^63; a value
    // of exactly 2^63 passes a plain > test and would then overflow in the cast.
    if (d >= (double) std::numeric_limits<Int>::max())
        return std::numeric_limits<Int>::max();
    return (Int) d;
}

// A number text as the framework's decimal reading takes it apart: white space,
// a sign, digits with an optional fraction, then an exponent when a digit follows
// the "e" (and its sign).
struct NumberText
{
    juce::CharPointer_UTF8 end;   // just after the number
    int mantissaDigits = 0;
    bool negative = false;
    bool zero = true;             // no digit of the mantissa is other than 0
    bool negativeExponent = false;
    int exponentFigures = 0;      // the exponent's digits after its leading zeros
};

// Measures the text without working out its value, so the callers can judge an exponent before the
// framework reads it. For "-2.50e-03" it reports negative, three mantissa digits, not zero, a
// negative exponent and one exponent figure, as the leading 0 does not count.
NumberText scanNumberText (const juce::String& text) noexcept
{
    // The caller's text, white space skipped here: a trimmed copy would be freed while read.
    auto p = text.getCharPointer();
    p.incrementToEndOfWhitespace();

    NumberText number { p };
    number.negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    auto digit = [&number] (juce::juce_wchar c)
    {
        ++number.mantissaDigits;
        number.zero = number.zero && c == '0';
    };
    for (; *p >= '0' && *p <= '9'; ++p)
        digit (*p);
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p)
            digit (*p);
    number.end = p;

    if (number.mantissaDigits > 0 && (*p == 'e' || *p == 'E'))
    {
        auto e = p + 1;
        const bool negativeExponent = *e == '-';
        if (*e == '-' || *e == '+')
            ++e;
        if (*e >= '0' && *e <= '9')
        {
            number.negativeExponent = negativeExponent;
            for (; *e == '0'; ++e) {}
            for (; *e >= '0' && *e <= '9'; ++e)
                ++number.exponentFigures;
            // Moved past the exponent only when a digit was found. For "12e" the number ends
            // before the "e", which isDecimalNumberText then sees as left-over text and refuses.
            number.end = e;
        }
    }
    return number;
}

// The framework reads an exponent into an int without a bound: past nine figures
// its reading overflows, which is undefined (in practice "1e4294967296" reads as 1).
// No finite double needs more than three.
constexpr int kMaxExponentFigures = 9;
} // namespace

// Attributes loaded from XML arrive as strings, whereas values set in code keep their type, so
// both kinds turn up here. Strings wrap on overflow and doubles stop at the limits: the text
// "4294967297" gives 1, the double 4294967297.0 gives 2147483647.
int stateValueToInt (const juce::var& value) noexcept
{
    if (value.isString())
        return parseDecimal<int> (value.toString());
    if (value.isDouble())
        return saturate<int> ((double) value);
    return (int) value;
}

juce::int64 stateValueToInt64 (const juce::var& value) noexcept
{
    if (value.isString())
        return parseDecimal<juce::int64> (value.toString());
    if (value.isDouble())
        return saturate<juce::int64> ((double) value);
    return (juce::int64) value;
}

// Leaves ordinary numbers to the framework and answers for itself only when the exponent has more
// than nine figures. Such a number is zero or infinite: "1e4294967296" gives infinity,
// "-1e4294967296" minus infinity, and a zero mantissa or a negative exponent gives zero. Callers
// must therefore expect infinity.
double stateValueToDouble (const juce::var& value) noexcept
{
    if (! value.isString())
        return (double) value;

    const auto text = value.toString();
    const auto number = scanNumberText (text);
    if (number.exponentFigures <= kMaxExponentFigures)
        return text.getDoubleValue();

    constexpr auto infinity = std::numeric_limits<double>::infinity();
    const double magnitude = number.zero || number.negativeExponent ? 0.0 : infinity;
    return number.negative ? -magnitude : magnitude;
}

// --- tree operations ----------------------------------------------------------------------
struct StateRecords::Index
{
    bool built = false;
    std::unordered_map<juce::String, juce::ValueTree> firstChildById;

    void add (const juce::ValueTree& child)
    {
        const juce::Identifier idKey (statekeys::id);
        if (child.hasProperty (idKey))
            firstChildById.emplace (child.getProperty (idKey).toString(), child); // an earlier one stays
    }
};

StateRecords::StateRecords (juce::ValueTree s, std::shared_ptr<Index> i) : state (std::move (s)), index (std::move (i)) {}

// Copies share the tree and this index. The migration steps take their StateRecords by value, yet
// the first lookup in one of them builds the index for those that follow.
StateRecords::StateRecords (juce::ValueTree s) : StateRecords (std::move (s), std::make_shared<Index>()) {}

// A view without an index, for a single lookup: scanning the children once is less work than
// hashing all of them. A null index is what marks this mode in the methods below.
StateRecords StateRecords::walking (juce::ValueTree s) { return { std::move (s), nullptr }; }

// Both modes give the first child with the id, in tree order, or an invalid tree when there is
// none.
juce::ValueTree StateRecords::findChildWithId (const juce::String& text) const
{
    const juce::Identifier idKey (statekeys::id);
    if (index == nullptr)
    {
        for (const auto& child : state)
            if (child.hasProperty (idKey) && child.getProperty (idKey).toString() == text)
                return child;
        return {};
    }

    if (! index->built)
    {
        for (const auto& child : state)
            index->add (child);
        index->built = true;
    }
    const auto found = index->firstChildById.find (text);
    return found != index->firstChildById.end() ? found->second : juce::ValueTree();
}

// A record counts as present even when it has no value property, so setIfAbsent leaves such a
// record as it is.
bool StateRecords::isPresent (const juce::String& parameterId) const
{
    return state.hasProperty (parameterId) || findChildWithId (parameterId).isValid();
}

// A root property wins over a record with the same id. set looks in the same order, so a value
// just written is the one read back. A record without a value gives the default.
juce::var StateRecords::get (const juce::String& parameterId, const juce::var& defaultValue) const
{
    if (state.hasProperty (parameterId))
        return state.getProperty (parameterId);

    if (const auto child = findChildWithId (parameterId); child.isValid())
        return child.getProperty (statekeys::value, defaultValue);

    return defaultValue;
}

// Overwrites the value where it already lives and creates one only when the id is found in neither
// place. Only the first child decides the form of a new entry: if it has no id, the value becomes
// a root property, which migrateLegacyParamProperties can turn into a record later.
void StateRecords::set (const juce::String& parameterId, const juce::var& value)
{
    if (state.hasProperty (parameterId))
    {
        state.setProperty (parameterId, value, nullptr);
        return;
    }

    if (auto child = findChildWithId (parameterId); child.isValid())
    {
        child.setProperty (statekeys::value, value, nullptr);
        return;
    }

    // New children copy the tree's own record type; a tree without records keeps root properties.
    if (state.getNumChildren() > 0 && state.getChild (0).hasProperty (statekeys::id))
    {
        juce::ValueTree record (state.getChild (0).getType());
        record.setProperty (statekeys::id, parameterId, nullptr);
        record.setProperty (statekeys::value, value, nullptr);
        appendChild (record);
        return;
    }

    state.setProperty (parameterId, value, nullptr);
}

void StateRecords::setIfAbsent (const juce::String& parameterId, const juce::var& value)
{
    if (! isPresent (parameterId))
        set (parameterId, value);
}

// An index not yet built needs no entry here, as building it walks all children, this one
// included.
void StateRecords::appendChild (const juce::ValueTree& child)
{
    state.appendChild (child, nullptr);
    if (index != nullptr && index->built)
        index->add (child);
}

juce::ValueTree findChildWithId (const juce::ValueTree& state, const juce::String& text)
{
    return StateRecords::walking (state).findChildWithId (text);
}

bool isPresentInState (const juce::ValueTree& state, const juce::String& parameterId)
{
    return StateRecords::walking (state).isPresent (parameterId);
}

juce::var getStateParamValue (const juce::ValueTree& state, const juce::String& parameterId,
                              const juce::var& defaultValue)
{
    return StateRecords::walking (state).get (parameterId, defaultValue);
}

void setStateParamValue (juce::ValueTree& state, const juce::String& parameterId, const juce::var& value)
{
    StateRecords::walking (state).set (parameterId, value);
}

void setStateParamValueIfAbsent (juce::ValueTree& state, const juce::String& parameterId, const juce::var& value)
{
    StateRecords::walking (state).setIfAbsent (parameterId, value);
}

// Fills in records that have an id but no value, using the parameter's current plain value.
// Records that already have a value, and ids the parameter tree does not know, stay untouched.
void writeMissingParamValues (juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters)
{
    for (auto record : state)
    {
        if (record.hasProperty (statekeys::value) || ! record.hasProperty (statekeys::id))
            continue;
        if (const auto* plain = parameters.getRawParameterValue (record.getProperty (statekeys::id).toString()))
            record.setProperty (statekeys::value, plain->load(), nullptr);
    }
}

// --- parameter records --------------------------------------------------------------------
namespace
{
// The decimal numbers a value tree writes: a sign, digits with an optional
// fraction, an optional exponent, nothing else but surrounding white space. An
// exponent of more figures than the framework can read does not count: the
// record would keep its text, which the parameter tree reads again.
bool isDecimalNumberText (const juce::String& text) noexcept
{
    const auto number = scanNumberText (text);
    auto rest = number.end;
    rest.incrementToEndOfWhitespace();
    return number.mantissaDigits > 0 && *rest == 0 && number.exponentFigures <= kMaxExponentFigures;
}

// Far beyond every parameter's range, and far enough inside float's that the
// range arithmetic cannot overflow.
constexpr double kRecordValueLimit = 1.0e30;
} // namespace

// Gives a finite float or nothing, and "nothing" makes sanitiseParameterRecords fall back to the
// default. "12abc", "nan", "1e309" and a missing value give nothing, while "1e50" is finite and
// becomes 1e30. Clamping comes before the cast because a double beyond float's range must not
// reach it.
std::optional<float> finiteRecordValue (const juce::var& value)
{
    double number = 0.0;
    if (value.isString())
    {
        if (! isDecimalNumberText (value.toString()))
            return {};
        number = value.toString().getDoubleValue(); // the framework's own reading, locale-free
    }
    else if (value.isDouble() || value.isInt() || value.isInt64() || value.isBool())
    {
        number = (double) value;
    }
    else
    {
        return {};
    }

    if (! std::isfinite (number))
        return {}; // also a text such as "1e309", beyond double
    return (float) std::clamp (number, -kRecordValueLimit, kRecordValueLimit);
}

namespace
{
struct ParameterRecord
{
    const juce::RangedAudioParameter* parameter;
    juce::ValueTree record;
};

// The first "PARAM" record of each parameter that has one, in the tree's order,
// after the removal of the stray ones. They are removed together: one at a time,
// each removal would move every later child.
std::vector<ParameterRecord> keepFirstParameterRecords (juce::ValueTree& state,
                                                        const juce::AudioProcessorValueTreeState& parameters)
{
    const juce::Identifier recordType (statekeys::paramType), idKey (statekeys::id);

    // Hashed: a state can hold a few hundred thousand records to look up.
    std::unordered_map<juce::String, const juce::RangedAudioParameter*> parameterById;
    // Only parameters that the tree itself returns for their id are taken up. Others in the
    // processor cannot be loaded through a record, so children naming them are not treated as
    // strays.
    for (auto* p : parameters.processor.getParameters())
        if (const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (p);
            parameter != nullptr && parameters.getParameter (parameter->paramID) == parameter)
            parameterById.emplace (parameter->paramID, parameter);

    std::vector<ParameterRecord> firstRecords;
    std::unordered_set<const juce::RangedAudioParameter*> seen;
    // Stays empty until the first stray turns up, so a tree without strays is never taken apart
    // below.
    std::vector<bool> stray;

    const int numChildren = state.getNumChildren();
    for (int i = 0; i < numChildren; ++i)
    {
        auto child = state.getChild (i);
        if (! child.hasProperty (idKey))
            continue;
        // Children with no id, or with one that names no parameter, are left in place; only those
        // that claim a known parameter can be stray.
        const auto found = parameterById.find (child.getProperty (idKey).toString());
        if (found == parameterById.end())
            continue;
        const auto* parameter = found->second;

        // The type is tested before the insert, so a child of another type cannot take the
        // parameter's place. With three children for one id, the first of another type and two
        // "PARAM" ones, the second is kept and the other two are stray.
        if (child.hasType (recordType) && seen.insert (parameter).second)
        {
            firstRecords.push_back ({ parameter, child });
            continue;
        }

        if (stray.empty())
            stray.resize ((std::size_t) numChildren);
        stray[(std::size_t) i] = true;
    }

    if (! stray.empty())
    {
        // These handles keep the nodes alive while they have no parent. They are the same nodes
        // afterwards, so the handles in firstRecords still point into the tree, and the order of
        // the kept children is unchanged.
        std::vector<juce::ValueTree> kept;
        kept.reserve ((std::size_t) numChildren);
        for (int i = 0; i < numChildren; ++i)
            if (! stray[(std::size_t) i])
                kept.push_back (state.getChild (i));

        state.removeAllChildren (nullptr); // from the last child back: nothing moves
        for (const auto& child : kept)
            state.appendChild (child, nullptr);
    }
    return firstRecords;
}
} // namespace

// Run before the migrations and before their index is filled. Otherwise a step could read or
// rewrite a duplicate that is removed later, and the index could hold children that are no longer
// in the tree.
void removeStrayParameterRecords (juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters)
{
    keepFirstParameterRecords (state, parameters);
}

// Afterwards each parameter known to the tree has exactly one "PARAM" record, and its value is one
// the parameter can take. replaceParameterState depends on this: it hands the tree over and then
// sends the recorded values to the parameters without further checks.
void sanitiseParameterRecords (juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters)
{
    const juce::Identifier recordType (statekeys::paramType), idKey (statekeys::id), valueKey (statekeys::value);
    std::unordered_set<const juce::RangedAudioParameter*> recorded;

    for (auto& [parameter, record] : keepFirstParameterRecords (state, parameters))
    {
        recorded.insert (parameter);
        const auto stored = finiteRecordValue (record.getProperty (valueKey));
        const float wanted = stored.value_or (parameter->convertFrom0to1 (parameter->getDefaultValue()));
        // Going to the 0 to 1 range and back limits the value and snaps it to the parameter's
        // steps. With a range of 0 to 10 in whole steps, 12.3 becomes 10. The record is written
        // only if this differs from what was stored.
        const float plays = parameter->convertFrom0to1 (parameter->convertTo0to1 (wanted));
        if (! stored.has_value() || *stored != plays)
            record.setProperty (valueKey, plays, nullptr);
    }

    // A parameter without a record plays its default, whatever it played before the load.
    for (auto* p : parameters.processor.getParameters())
    {
        const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (p);
        if (parameter == nullptr || recorded.count (parameter) > 0 || parameters.getParameter (parameter->paramID) != parameter)
            continue;

        juce::ValueTree record (recordType);
        record.setProperty (idKey, parameter->paramID, nullptr);
        record.setProperty (valueKey, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
        state.appendChild (record, nullptr);
    }
}

// --- migration ----------------------------------------------------------------------------
void migrateMacroMatrixState (StateRecords state)
{
    for (int n = 1; n <= 8; ++n)
        state.setIfAbsent ("macro" + juce::String (n), 0.0);
    for (int n = 1; n <= 16; ++n)
        state.setIfAbsent ("matrix" + juce::String (n) + "MacroSource", 0);
}

void migrateUnipolarAndWavetableState (StateRecords state)
{
    for (int n = 1; n <= 3; ++n)
        state.setIfAbsent ("lfo" + juce::String (n) + "Unipolar", false);

    for (int n = 1; n <= 2; ++n)
    {
        const auto osc = "osc" + juce::String (n);
        state.setIfAbsent (osc + "Wavetable", false);
        state.setIfAbsent (osc + "WavetablePosition", 0.0);
    }

    state.setIfAbsent ("osc2FormantLock", false);
}

// Turns root properties named after a parameter into child records. If a record exists already, it
// wins and the property is dropped. The property has to go in either case, because
// StateRecords::get prefers the root and would hide the record. Properties that name no parameter,
// such as the arpeggiator's, stay.
void migrateLegacyParamProperties (StateRecords state, const juce::AudioProcessorValueTreeState& parameters)
{
    auto& tree = state.tree();
    // Runs backwards because removing a property moves the later ones down; counting up would skip
    // the one after each removal.
    for (int i = tree.getNumProperties(); --i >= 0;)
    {
        const auto name = tree.getPropertyName (i);
        if (parameters.getParameter (name.toString()) == nullptr)
            continue;

        if (! state.findChildWithId (name.toString()).isValid())
        {
            juce::ValueTree record (statekeys::paramType);
            record.setProperty (statekeys::id, name.toString(), nullptr);
            record.setProperty (statekeys::value, tree.getProperty (name), nullptr);
            state.appendChild (record);
        }

        tree.removeProperty (name, nullptr);
    }
}

// Rewrites the old on/off values of Sync and Retrig as choice numbers. The schema test has to
// guard this, since the new numbers mean something else: a newer Retrig of 1 would come out as 2.
// A state without a schema reads as 0. With nothing stored, LFO 1 gets Sync 1 and Retrig 2, LFO 2
// gets 0 and 0, LFO 3 gets 0 and 2.
void migrateLfoSyncState (StateRecords state)
{
    auto& tree = state.tree();
    if (stateValueToInt (tree.getProperty (statekeys::stateSchema, 0)) > kLastSwitchLfoSyncSchema)
        return;

    for (int n = 1; n <= 3; ++n)
    {
        const auto lfo = "lfo" + juce::String (n);
        const auto sync = (float) stateValueToDouble (state.get (lfo + "Sync", n == 1 ? 1.0 : 0.0));
        const auto retrig = (float) stateValueToDouble (state.get (lfo + "Retrig", n == 2 ? 0.0 : 1.0));
        state.set (lfo + "Sync", sync >= 0.5f ? 1.0 : 0.0);     // TEMPO or OFF
        state.set (lfo + "Retrig", retrig >= 0.5f ? 2.0 : 0.0); // EACH or OFF
    }

    // Records that the values now have the new meaning, so the tree no longer carries the schema
    // number they were loaded with.
    tree.setProperty (statekeys::stateSchema, kChoiceLfoSyncSchema, nullptr);
}

void migrateOscSyncState (StateRecords state)
{
    state.setIfAbsent ("osc1SyncWave", 1);
    state.setIfAbsent ("osc2SyncWave", 1);
    state.setIfAbsent ("osc1Sync", false);
    state.setIfAbsent ("osc2Sync", false);
    state.setIfAbsent ("osc1SyncShape", 0.0);
    state.setIfAbsent ("osc2SyncShape", 0.0);
    state.setIfAbsent ("hardSync", false);
    state.setIfAbsent ("ringModMix", 0.0);
}

// States from one particular version counted their programs from 0 without the entry that now
// comes first, so their index moves up by one: 0 becomes 1, and a negative number also becomes 1.
// They are limited to that version's own count before the shift. Other states are limited to 0 ..
// numPrograms - 1, so numPrograms must be at least 1.
int programIndexFromState (const juce::ValueTree& state, int numPrograms)
{
    const int recorded = stateValueToInt (state.getProperty (statekeys::currentProgram, 0));
    const bool countedFromZero = state.getProperty (statekeys::pluginVersion).toString() == kFactory50VersionText;

    if (countedFromZero)
        return (recorded < 0 ? 0 : std::min (recorded, kFactory50ProgramCount - 1)) + 1;

    return recorded < 0 ? 0 : std::min (recorded, numPrograms - 1);
}

// Runs before the LFO wave and filter steps, which take the presence of "lfo1Phase" and
// "filterStateMode" as the sign of a newer state. A table entry for either id would therefore
// switch that migration off for old states.
void applyStateFillDefaults (StateRecords state)
{
    for (const auto& fill : stateFillDefaults)
        state.setIfAbsent (fill.id, fill.toVar());
}

// Old states stored the wave as a position from 0 to 1 over a shorter list. That position becomes
// an index, the map gives the wave's new index, and this is divided by kNumLfoWaves - 1 to be a
// position again. "lfo1Phase" marks a converted state; it is tested once, before the loop, because
// the first pass writes it.
void migrateLegacyLfoWaves (StateRecords state)
{
    if (state.isPresent ("lfo1Phase"))
        return;

    constexpr int lastOldWave = (int) legacyLfoWaveMap.size() - 1;
    for (int n = 1; n <= 3; ++n)
    {
        const auto lfo = "lfo" + juce::String (n);
        const auto w = (float) stateValueToDouble (state.get (lfo + "Wave", 0.0));
        const float position = w > 0.0f ? std::min (w, 1.0f) * (float) lastOldWave : 0.0f; // also NaN -> 0
        // Rounds to the nearest old wave: a position of 2.5 gives 2 and 3.5 gives 4. The limit
        // keeps the index inside the map.
        const int k = juce::jlimit (0, lastOldWave, (int) std::nearbyint (position));  // halves to even
        const float newWave = (float) legacyLfoWaveMap[(std::size_t) k] / (float) (kNumLfoWaves - 1);
        state.set (lfo + "Wave", newWave);
        state.set (lfo + "Phase", 0.0);
    }
}

void migrateLegacyFilterModel (StateRecords state)
{
    if (state.isPresent ("filterStateMode"))
        return;

    // Both old values are read before anything is written, since the new type goes under the same
    // "filterType" id and the mapping needs the old pair. Writing "filterStateMode" makes a later
    // run stop at the test above.
    const int type = stateValueToInt (state.get ("filterType", 0));
    const int slope = stateValueToInt (state.get ("filterSlope", 1));
    const auto choice = legacyFilterMap (type, slope);
    state.set ("filterType", choice.filterType);
    state.set ("filterStateMode", choice.filterStateMode);
}

// --- arpeggiator properties ---------------------------------------------------------------
namespace
{
constexpr auto kDefaultArpTempoTenths = (std::int32_t) (kDefaultArpTempoWord & kArpTempoMask);
constexpr std::uint64_t kArpStoredSettingsMask = 0x3FFFFFFFu; // bits 0-29: steps .. octaves
// Within bits 0-29 this leaves out 19-25 and 28-29, the gate and octaves, which readArpProperties
// limits and puts back separately.
constexpr std::uint32_t kArpTakenAsStoredMask = 0x0C07FFFFu;  // steps, enabled, rate, order
constexpr std::int32_t kMaxArpRunMode = 3;

// Removing instead of skipping matters when the tree still has a property from an earlier load. An
// absent property is read back as the default in readArpProperties, so the defaults there and in
// writeArpProperties must stay the same.
void setOrRemove (juce::ValueTree& state, const char* name, bool isDefault, const juce::var& value)
{
    if (isDefault)
        state.removeProperty (name, nullptr);
    else
        state.setProperty (name, value, nullptr);
}

// Splits at every "," with no quoting; empty pieces count.
juce::StringArray splitAtCommas (const juce::String& text)
{
    // "1,,2" gives "1", an empty piece and "2"; an empty text gives one empty piece. Keeping empty
    // pieces lets the caller's count of steps stay exact.
    juce::StringArray pieces;
    int start = 0;
    for (int comma; (comma = text.indexOfChar (start, ',')) >= 0; start = comma + 1)
        pieces.add (text.substring (start, comma));
    pieces.add (text.substring (start));
    return pieces;
}
} // namespace

// Eight steps share a word, so step 11 comes from stepPitches[1]. The result has one number for
// each step, the count that readArpProperties insists on.
juce::String formatArpPitches (const std::array<std::uint64_t, 2>& stepPitches)
{
    juce::StringArray pitches;
    for (unsigned step = 0; step < (unsigned) kNumArpSteps; ++step)
        pitches.add (juce::String (arpStepPitchOf (stepPitches[step / 8u], step)));
    return pitches.joinIntoString (",");
}

void writeArpProperties (juce::ValueTree& state, const ArpStateWords& words)
{
    const auto tenths = (std::int32_t) (words.tempo & kArpTempoMask);
    setOrRemove (state, statekeys::arpBpmTenths, tenths == kDefaultArpTempoTenths,
                 juce::jlimit (kMinArpTempoTenths, kMaxArpTempoTenths, tenths));
    setOrRemove (state, statekeys::arpUseHostTempo, (words.tempo & kArpUseHostTempoBit) != 0, false);

    // Cuts the settings to their low 30 bits, which fit a positive int. Run mode, slides and
    // accents lie outside this part and get properties of their own, so the comparison with the
    // default word ignores them.
    const auto stored = words.settings & kArpStoredSettingsMask;
    setOrRemove (state, statekeys::arp, stored == kDefaultArpSettingsWord, (int) stored);

    const auto runMode = arpword::runMode.get (words.settings);
    const auto slides = arpword::slides.get (words.settings);
    const auto accents = arpword::accents.get (words.settings);
    setOrRemove (state, statekeys::arpRunMode, runMode == 0, (int) runMode);
    setOrRemove (state, statekeys::arpSlides, slides == 0, (int) slides);
    setOrRemove (state, statekeys::arpAccents, accents == 0, (int) accents);

    // Stored as a 64-bit number so that a set bit 31 does not turn the value negative: with all 32
    // bits set it is written as 4294967295. The reader uses the 64-bit conversion for the same
    // reason.
    setOrRemove (state, statekeys::arpAccentLevels, words.accentLevels == 0, (juce::int64) words.accentLevels);
    setOrRemove (state, statekeys::arpAccentAmount, words.accentAmount == kDefaultArpAccentAmount, words.accentAmount);

    bool anyPitch = false;
    for (unsigned step = 0; step < (unsigned) kNumArpSteps; ++step)
        anyPitch = anyPitch || arpStepPitchOf (words.stepPitches[step / 8u], step) != 0;
    setOrRemove (state, statekeys::arpPitches, ! anyPitch, formatArpPitches (words.stepPitches));
}

// Builds complete words from the properties, with the default for each absent one and limits on
// the numeric ones. Out-of-range numbers are pulled to the nearest limit instead of failing, so
// the caller can store the result as it is.
ArpStateWords readArpProperties (const juce::ValueTree& state)
{
    ArpStateWords words;

    const auto tenths = juce::jlimit (kMinArpTempoTenths, kMaxArpTempoTenths,
                                      stateValueToInt (state.getProperty (statekeys::arpBpmTenths, kDefaultArpTempoTenths)));
    const bool useHostTempo = state.getProperty (statekeys::arpUseHostTempo, true);
    words.tempo = (useHostTempo ? kArpUseHostTempoBit : 0u) | (std::uint32_t) tenths;

    const auto stored = (std::uint32_t) stateValueToInt (state.getProperty (statekeys::arp, (int) kDefaultArpSettingsWord));
    const auto slides = (std::uint32_t) stateValueToInt (state.getProperty (statekeys::arpSlides, 0));
    const auto accents = (std::uint32_t) stateValueToInt (state.getProperty (statekeys::arpAccents, 0));
    const auto gate = (std::uint64_t) juce::jlimit (kMinArpGate, kMaxArpGate, (std::int32_t) arpword::gate.get (stored));
    const auto octaveField = std::min (arpword::octaves.get (stored), (std::uint64_t) kMaxArpOctaveField);
    const auto runMode = (std::uint64_t) juce::jlimit (0, kMaxArpRunMode,
                                                       stateValueToInt (state.getProperty (statekeys::arpRunMode, 0)));

    if (state.hasProperty (statekeys::arpPitches))
    {
        const auto pieces = splitAtCommas (state.getProperty (statekeys::arpPitches).toString());
        // A list with any other number of entries is ignored as a whole, since its values could
        // not be matched to steps; the pitches then keep their initial state.
        if (pieces.size() == kNumArpSteps)
        {
            for (unsigned step = 0; step < (unsigned) kNumArpSteps; ++step)
            {
                const auto pitch = juce::jlimit (kMinArpStepPitch, kMaxArpStepPitch, parseDecimal<int> (pieces[(int) step]));
                auto& word = words.stepPitches[step / 8u];
                // The cast through uint32 keeps the sign of a negative pitch out of the upper
                // half: -1 is handed on as 0xFFFFFFFF and not as 64 set bits.
                word = arpStepPitchField (step).put (word, (std::uint64_t) (std::uint32_t) pitch);
            }
        }
    }

    words.accentLevels = (std::uint32_t) stateValueToInt64 (state.getProperty (statekeys::arpAccentLevels, 0));
    words.accentAmount = juce::jlimit (kMinArpAccentAmount, kMaxArpAccentAmount,
                                       stateValueToInt (state.getProperty (statekeys::arpAccentAmount, kDefaultArpAccentAmount)));

    // Joins the fields with OR, so each must stay within its own bits. Slides are masked to 16
    // bits because any higher ones would spill into the bits above, whereas accents need no mask,
    // as their surplus is shifted out of the word.
    words.settings = (stored & kArpTakenAsStoredMask)
                   | gate << arpword::gate.shift
                   | octaveField << arpword::octaves.shift
                   | runMode << arpword::runMode.shift
                   | (std::uint64_t) (slides & 0xFFFFu) << arpword::slides.shift
                   | (std::uint64_t) accents << arpword::accents.shift; // only the low 16 bits survive
    return words;
}
} // namespace kavro
