// The headless sound module.
#include "snd_audx/sndHeadless.h"

#include "audx_output.h"
#include "snd_audx/sndDriver_AUDX.h"

namespace snd {

// Switches the driver's static output type before _initialize reads it, and puts the former one
// back once the module has been terminated and destroyed.
HeadlessSound::HeadlessSound() : m_module(new Module), m_previousOutput(Driver_AUDX::s_outputType) {
  Driver_AUDX::s_outputType = AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT;
  m_running = m_module->_initialize();
}

HeadlessSound::~HeadlessSound() {
  m_module->_terminate();
  m_module->destroy();
  Driver_AUDX::s_outputType = m_previousOutput;
}

}  // namespace snd
