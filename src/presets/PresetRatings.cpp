/*
 * Keeps preset star ratings in an XML file, with a copy in memory for lookups. A change goes
 * through changeRatings, which locks the library, reads the file afresh, lets a callback edit that
 * copy, writes the whole file back and only then hands the pairs to the store. A failure at any
 * step therefore leaves the store's pairs as they were. Reading and writing share one size limit
 * and one document form.
 */
#include "presets/PresetRatings.h"

#include "presets/PresetKeys.h"

namespace kavro
{
namespace
{
constexpr int kMaxStars = 5;

// The change of a cycle; returns whether anything changed.
using RatingsChange = std::function<bool (PresetRatingPairs&)>;

bool changeRatings (PresetRatingsStore& store, const RatingsChange& change)
{
    // A default-constructed File means the store has no ratings file, so there is nothing to lock
    // or change.
    if (store.ratingsFile == juce::File())
        return false;

    // Held until the function returns, so reading, changing and replacing the file form one step
    // for everyone who takes this lock.
    const LibraryLock lock (store.ratingsFile);
    if (! lock.isEntered())
        return false;

    // The change is applied to what the file holds now, not to store.ratings, so ratings written
    // there since the store was last loaded are kept.
    PresetRatingPairs fresh;
    if (! readPresetRatingsFile (store.ratingsFile, fresh))
        return false;

    // Nothing to write still counts as success, and the store takes the pairs just read.
    if (! change (fresh))
    {
        store.ratings = fresh;
        return true;
    }

    // A missing file reads as success with no pairs, so the folder may not exist yet at the first
    // rating.
    if (! createFolder (store.ratingsFile.getParentDirectory()))
        return false;

    const auto bytes = ratingsFileBytes (fresh);
    if (! bytes.has_value() || ! replaceFileSafely (store.ratingsFile, *bytes, TemporaryName::visible))
        return false;

    store.ratings = fresh;
    return true;
}
} // namespace

void PresetRatingPairs::set (const juce::String& key, const juce::String& stars)
{
    // emplace leaves an existing entry alone. For a new key, keys.size() is the index it is about
    // to get: with two pairs stored, the third gets position 2.
    const auto [found, added] = positions.emplace (hashedKey (key, KeyMatch::ignoringCase), keys.size());
    if (added)
    {
        keys.add (key);
        values.add (stars);
    }
    else
    {
        values.set (found->second, stars);
    }
}

juce::String PresetRatingPairs::getValue (const juce::String& key, const juce::String& fallback) const
{
    const auto found = positions.find (hashedKey (key, KeyMatch::ignoringCase));
    return found != positions.end() ? values[found->second] : fallback;
}

void PresetRatingPairs::remove (const juce::String& key)
{
    const auto found = positions.find (hashedKey (key, KeyMatch::ignoringCase));
    if (found == positions.end())
        return;

    // The position is copied first because erasing invalidates the iterator.
    const int gap = found->second;
    positions.erase (found);
    keys.remove (gap);
    values.remove (gap);
    // Keys behind the gap have moved down by one, so their positions are rewritten. Removing
    // position 1 of four moves the old 2 and 3 to 1 and 2.
    for (int i = gap; i < keys.size(); ++i)
        positions[hashedKey (keys[i], KeyMatch::ignoringCase)] = i;
}

void PresetRatingPairs::clear()
{
    keys.clear();
    values.clear();
    positions.clear();
}

// For example " +005 " gives 5, while "10", "1.0" and "++5" are longer than one digit after
// trimming and give 0.
int parseRatingStars (const juce::String& text)
{
    auto rest = text.trim();
    if (rest.startsWithChar ('+'))
        rest = rest.substring (1);
    rest = rest.trimCharactersAtStart ("0");
    if (rest.length() == 1 && rest[0] >= '1' && rest[0] <= '9')
        return rest[0] - '0';
    return 0;
}

// The target is filled entry by entry, so a refusal halfway leaves it partly filled; callers pass
// a scratch object. A missing file succeeds and leaves the target untouched.
bool readPresetRatingsFile (const juce::File& file, PresetRatingPairs& target)
{
    if (file == juce::File())
        return false;

    juce::MemoryBlock bytes;
    const auto outcome = readFileBounded (file, kMaxLibraryFileBytes, bytes);
    if (outcome == ReadOutcome::missing)
        return true;
    if (outcome != ReadOutcome::ok)
        return false;

    const auto root = parseGuardedXml (decodeText (bytes));
    if (root == nullptr || ! root->hasTagName ("PresetRatings")
        || parseRatingStars (root->getStringAttribute ("version")) != 1)
        return false;

    target.clear();
    int children = 0;
    for (const auto* child = root->getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        // Text between tags is a text child to the framework's parser.
        if (child->isTextElement() || ! child->hasTagName ("Rating") || child->getFirstChildElement() != nullptr)
            return false;

        const auto key = child->getStringAttribute ("key");
        const int stars = parseRatingStars (child->getStringAttribute ("stars"));
        if (! isValidPresetKey (key) || stars < 1 || stars > kMaxStars)
            return false;

        // The number is written out again, so "+04" in the file is held as "4".
        target.set (key, juce::String (stars));
        ++children;
    }

    // Each child called set once, so equal counts mean that no key came twice.
    if (children == target.size())
        return true;

    // A repeated key is accepted only if its stars agree. With 3 and then 4 for one key the target
    // holds 4, the first child differs and the file is refused.
    for (const auto* child = root->getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (target.getValue (child->getStringAttribute ("key"), {}).getIntValue()
            != parseRatingStars (child->getStringAttribute ("stars")))
            return false;
    return true;
}

bool loadPresetRatings (const juce::File& file, PresetRatingPairs& target)
{
    PresetRatingPairs fresh;
    if (! readPresetRatingsFile (file, fresh))
        return false;
    target = fresh;
    return true;
}

bool storePresetRating (PresetRatingsStore& store, const juce::String& key, int stars)
{
    return changeRatings (store, [&] (PresetRatingPairs& ratings)
    {
        // An unrated key reads as 0, so removing a rating that is not there writes nothing.
        const int current = ratings.getValue (key, "0").getIntValue();
        if (current == stars)
            return false;
        if (stars > 0)
            ratings.set (key, juce::String (stars));
        else
            ratings.remove (juce::StringRef (key));
        return true;
    });
}

bool renamePresetRatingKey (PresetRatingsStore& store, const juce::String& oldKey, const juce::String& newKey)
{
    if (! isValidPresetKey (oldKey) || ! isValidPresetKey (newKey))
        return false;
    // Compared exactly: a rename that only changes case goes on, so that the new spelling gets
    // stored.
    if (oldKey == newKey)
        return true;
    return storePresetRatingRename (store, oldKey, newKey);
}

bool storePresetRatingRename (PresetRatingsStore& store, const juce::String& oldKey, const juce::String& newKey)
{
    return changeRatings (store, [&] (PresetRatingPairs& ratings)
    {
        // Read before the removals, since both keys may be the same entry when they differ only in
        // case.
        const int moved = ratings.getValue (oldKey, "0").getIntValue();
        // With an unrated old key there is still work if the new key has a rating: that one is
        // removed, not passed on to the renamed preset.
        if (moved == 0 && ! ratings.containsKey (newKey))
            return false;
        // Both go before the set, which would otherwise keep the old key text. The moved rating
        // ends up last in the order.
        ratings.remove (juce::StringRef (oldKey));
        ratings.remove (juce::StringRef (newKey));
        if (moved > 0)
            ratings.set (newKey, juce::String (moved));
        return true;
    });
}

juce::XmlElement makeRatingsDocument (const PresetRatingPairs& ratings)
{
    juce::XmlElement root ("PresetRatings");
    root.setAttribute ("version", 1);
    XmlChildren children;
    for (int i = 0; i < ratings.size(); ++i)
    {
        auto& rating = children.add ("Rating");
        rating.setAttribute ("key", ratings.getAllKeys()[i]);
        rating.setAttribute ("stars", ratings.getAllValues()[i].getIntValue());
    }
    children.appendTo (root);
    return root;
}

std::optional<juce::MemoryBlock> ratingsFileBytes (const PresetRatingPairs& ratings)
{
    auto bytes = toLibraryText (toLibraryXmlText (makeRatingsDocument (ratings)));
    // A file above the reader's limit would be refused at the next read, and that would block
    // every later change.
    if (bytes.getSize() > kMaxLibraryFileBytes)
        return std::nullopt;
    return bytes;
}
} // namespace kavro
