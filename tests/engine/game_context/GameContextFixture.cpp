// Registration of the game-context tests' stand-ins.
#include "GameContextFixture.h"

// Registers the fixture's classes with the engine, so game files can set Score and steps can find
// rec by name.
HX_CLASS_IMPL(CtxRecorder, Object) { REG_EVENT_FUNC("rec", StateEvent, &CtxRecorder::rec); }
HX_CLASS_IMPL(CtxGame, enGame) {}
HX_CLASS_IMPL(CtxProfileData, GameProfileData) { REG_VALUE("Nickname", m_nickname); }
HX_CLASS_IMPL(CtxScoreObject, GameObject) { REG_VALUE("Score", m_score, 0); }
HX_CLASS_IMPL(CtxOtherHeader, objTree) { REG_VALUE("Level", m_level, 0); }
