#pragma once

namespace kavro
{
class VoiceDiagnosticLogger
{
};
} // namespace kavro
