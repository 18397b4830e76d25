#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);

    // Keep the settings file of every test away from the user's own: the
    // application-data folder is ~/.config on Linux.
    const auto testHome = juce::File::createTempFile("orvalis2-tests-home");
    testHome.createDirectory();
    setenv("HOME", testHome.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    testHome.deleteRecursively();
    return result;
}
