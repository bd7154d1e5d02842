// Every editor opens the shared patch library in the user's configuration folder. The editor
// tests give their process a scratch home folder, so they neither read nor change the library
// of the account that runs them, and each test process starts with an empty library.

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace
{
class ScratchLibraryHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("kavro-editor-home-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        ASSERT_TRUE (home.createDirectory());
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override { home.deleteRecursively(); }

private:
    juce::File home;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new ScratchLibraryHome);
} // namespace
