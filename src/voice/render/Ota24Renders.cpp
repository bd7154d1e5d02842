// The OTA 24 render entries.

#include "voice/render/RenderForwarders.h"

KAVRO_OTA24_RENDER_ENTRIES (KAVRO_FORWARD_TO_GENERIC)
