#pragma once

#include "core/SettingsManager.h"
#include "core/ThreadReaper.h"
#include "support/JuceTestEnvironment.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedTestEnvironment.h"

#include <gtest/gtest.h>

// A PNG file of one colour.
inline juce::MemoryBlock pngOf (int width, int height, juce::Colour colour = juce::Colours::orange)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    juce::PNGImageFormat png;
    juce::MemoryOutputStream out;
    png.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// A private home whose settings point the advertisement service at a loopback server that the
// test fills with replies: the advertisement under /svc/advertisement, pictures beside it.
class AdServiceFixture : public ::testing::Test
{
protected:
    using Reply = LoopbackHttpServer::Reply;

    static constexpr const char* advertisementPath = "/svc/advertisement";
    static constexpr const char* viewReportPath = "/svc/views";

    void SetUp() override
    {
        SettingsManager::setValue (SettingsKeys::advertisementService, server.address ("/svc"));
        SettingsManager::setValue (SettingsKeys::advertisementClientId, "client-1");
    }

    // Serves a picture of that size and colour at path and returns its address.
    juce::String servePicture (const juce::String& path, int width, int height, juce::Colour colour)
    {
        Reply reply;
        reply.body = pngOf (width, height, colour);
        reply.headers.set ("Content-Type", "image/png");
        server.setReply (path, reply);
        return server.address (path);
    }

    // A JSON object of the given keys, as the service would answer.
    static juce::String replyOf (std::initializer_list<std::pair<const char*, juce::var>> keys)
    {
        auto object = std::make_unique<juce::DynamicObject>();

        for (const auto& [key, value] : keys)
            object->setProperty (key, value);

        return juce::JSON::toString (juce::var (object.release()), true);
    }

    // The requests that reached one path.
    std::vector<LoopbackHttpServer::Request> requestsTo (const juce::String& path) const
    {
        std::vector<LoopbackHttpServer::Request> found;

        for (const auto& request : server.getRequests())
            if (request.path == path)
                found.push_back (request);

        return found;
    }

    static constexpr int hangGuardMs = 60000;   // a last guard against a hang, never a measure of speed

    // Destroys the owner of hanging requests: that returns while the server still holds them
    // unanswered (the requests set no timeout, so it waited for neither an answer nor a timeout), and
    // the cancelled requests then end on their own threads; afterwards the message loop runs a while
    // to let a stray result show.
    template <typename Owner>
    void expectClosesAtOnce (std::unique_ptr<Owner>& owner)
    {
        const auto held = server.getNumHeld();
        EXPECT_TRUE (server.returnsWhileHeld ([&] { owner.reset(); }, hangGuardMs)) << "hang guard: the destruction never returned";
        EXPECT_EQ (server.getNumHeld(), held);

        EXPECT_TRUE (ThreadReaper::waitForPendingThreads (5000));
        pumpMessagesFor (200);
    }

    // Declared first, so destroyed last: once the server has closed its hanging connections, the
    // requests a test left cancelled end, and the reaper deletes them before the next test or the
    // process's exit tears down what they still use.
    struct ReaperDrain
    {
        ~ReaperDrain() { ThreadReaper::waitForPendingThreads (5000); }
    } reaperDrain;

    ScopedTemporaryHome home;
    LoopbackHttpServer server;
};
