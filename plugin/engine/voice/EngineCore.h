#pragma once

#include "EngineProcessors.h"

class EnginePosts;
class SessionModel;
struct EngineBlockSettings;
struct EngineBlockState;
struct SessionStatus;

// What the engine's collaborators share about the block they work in: the model it plays, the
// status it reports to, this block's settings copies and processing shape, the block's own state
// and the rule every post across threads follows. The engine owns each of them and hands its
// collaborators this record whole; a collaborator keeps the references it uses.
struct EngineCore
{
    SessionModel& session;
    SessionStatus& status;
    EngineBlockSettings& settings;
    EngineProcessors::Shape& shape;
    EngineBlockState& blockState;
    EnginePosts& posts;
};
