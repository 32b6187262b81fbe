/*
 * Builds the application in a fixed order: settings storage, first audio setup, window, then the
 * clock and test report that refer into the window's plug-in holder. Shutdown takes them down in
 * reverse and saves the settings last.
 */
#include "StandaloneApplication.h"

#include "FirstAudioSetup.h"

#include "core/SessionStatus.h"
#include "platform/linux/PlatformFolders.h"

StandaloneApplication::StandaloneApplication()
{
    juce::PropertiesFile::Options options;
    options.applicationName = getApplicationName();
    options.filenameSuffix = ".settings";
    options.folderName = PlatformFolders::getUserConfigFolder().getFullPathName();   // the window and audio device
    appProperties.setStorageParameters (options);
}

void StandaloneApplication::initialise (const juce::String&)
{
    FirstAudioSetup::applyTo (*appProperties.getUserSettings());

    const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    // The false leaves the settings object with appProperties, so the window does not delete it.
    mainWindow = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(), background,
                                                                 appProperties.getUserSettings(), false);

    auto& holder = *mainWindow->pluginHolder;
    // A cast to a reference throws std::bad_cast when the processor is no SessionStatus, rather
    // than giving null.
    auto& status = dynamic_cast<SessionStatus&> (*holder.processor);
    silentClock = std::make_unique<SilentClock> (holder.deviceManager, holder.player, *holder.processor, status.noAudioOutput);
    testReport = StandaloneTestReport::createIfRequested (holder, *silentClock);

    mainWindow->setVisible (true);
}

void StandaloneApplication::shutdown()
{
    // Cancelled first, so a waiting quit cannot call back while the application is taken apart.
    quitAgain.cancel();
    testReport = nullptr;
    // The clock still uses the holder's device manager and player as it unregisters, so the window
    // has to outlive it.
    silentClock = nullptr;
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void StandaloneApplication::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    // A modal dialog is dismissed first; the quit comes back once it has gone.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        // Each retry saves the plug-in state and checks for dialogs again, so quit is reached only
        // once none is left.
        quitAgain.callAfter (100, [this] { systemRequestedQuit(); });
        return;
    }

    quit();
}

// The framework's Standalone entry creates the application through this.
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApplication();
}
