// Placeholder body so that the program links; replaced by the voice output stage.
#include "gus/voice_output.h"

namespace gus {
void voice_output() {}
}  // namespace gus
