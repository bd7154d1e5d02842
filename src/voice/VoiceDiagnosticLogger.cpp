/*
 * Turns queued diagnostic events into CSV rows on a writer thread. The thread's loop takes batches
 * from a FIFO laid over an event array, formats each event into one line of text and appends it to
 * the log file, adding a row of its own when events were dropped. Header, row and event struct all
 * expand from one column list, so a column added there appears in each of them in the same
 * position.
 */
#include "voice/VoiceDiagnosticLogger.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <type_traits>

namespace kavro
{
namespace
{
int decimalsOf (DiagnosticCellFormat format) noexcept
{
    switch (format)
    {
        case DiagnosticCellFormat::Fixed6: return 6;
        case DiagnosticCellFormat::Fixed8: return 8;
        case DiagnosticCellFormat::Fixed9: return 9;
        case DiagnosticCellFormat::Decimal:
        case DiagnosticCellFormat::EventName: break;
    }
    return 0;
}

// A float at its largest has 39 digits before the point, so with a sign and nine decimals it takes
// 50 characters and fits; longer text from a double is cut at 63.
void appendFixed (std::string& line, double value, int decimals)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", decimals, value);
    line += text;
}

// The member's type picks the branch at compile time; the format only sets the decimals of
// floating-point cells and turns a signed cell into an event name. Integers are widened to 64 bits
// so one format string serves each signedness.
template <typename T>
void appendCell (std::string& line, T value, DiagnosticCellFormat format)
{
    char text[32];
    if constexpr (std::is_floating_point_v<T>)
    {
        appendFixed (line, (double) value, decimalsOf (format));
        return;
    }
    else if constexpr (std::is_unsigned_v<T>)
    {
        std::snprintf (text, sizeof (text), "%" PRIu64, (std::uint64_t) value);
    }
    else
    {
        if (format == DiagnosticCellFormat::EventName)
        {
            line += diagnosticEventName ((std::int32_t) value);
            return;
        }
        std::snprintf (text, sizeof (text), "%" PRId64, (std::int64_t) value);
    }
    line += text;
}
} // namespace

// The check keeps the value a valid array index: 9 gives QUEUE_OVERFLOW, while -1 and 25 give
// UNKNOWN.
const char* diagnosticEventName (std::int32_t eventType) noexcept
{
    if (eventType < 0 || eventType >= kNumDiagnosticEventTypes)
        return "UNKNOWN";
    return kDiagnosticEventNames[eventType];
}

juce::String diagnosticCsvHeader()
{
    juce::StringArray columns;
    for (const auto* name : kDiagnosticCsvColumns)
        columns.add (name);
    return columns.joinIntoString (",");
}

VoiceDiagnosticLogger::VoiceDiagnosticLogger() : juce::Thread ("Kavro Synth Realtime Diagnostics") {}

// Never started in this synthesizer; stopping is only a guard should that change.
VoiceDiagnosticLogger::~VoiceDiagnosticLogger() { stopThread (1000); }

std::int32_t VoiceDiagnosticLogger::recordVoiceEvent (std::int32_t, std::int64_t, std::int32_t, std::int32_t, float,
                                                      std::int32_t) const noexcept
{
    return hostBlockSize;
}

void VoiceDiagnosticLogger::writeEventRow (juce::OutputStream& out, const VoiceDiagnosticEvent& event) const
{
    std::string line;
    line.reserve (1024);
    bool first = true;
    // Puts the comma before every cell but the first, so a row has no trailing comma.
    auto separate = [&line, &first]
    {
        if (! first)
            line += ',';
        first = false;
    };

#define KAVRO_DIAGNOSTIC_WRITE_FIELD(type, member, name, format, initial) \
    separate();                                                           \
    appendCell (line, event.member, DiagnosticCellFormat::format);
// Sample 22050 at 44100 Hz is written as 0.500000000; the floor of 1 Hz prevents a division by
// zero.
#define KAVRO_DIAGNOSTIC_WRITE_SAMPLE_TIME(name) \
    separate();                                  \
    appendFixed (line, (double) event.absoluteSample / juce::jmax (loggerSampleRate, 1.0), 9);
    KAVRO_DIAGNOSTIC_COLUMNS (KAVRO_DIAGNOSTIC_WRITE_FIELD, KAVRO_DIAGNOSTIC_WRITE_SAMPLE_TIME)
#undef KAVRO_DIAGNOSTIC_WRITE_FIELD
#undef KAVRO_DIAGNOSTIC_WRITE_SAMPLE_TIME

    line += '\n';
    out.write (line.data(), line.size());
}

int VoiceDiagnosticLogger::writeQueuedEvents (juce::OutputStream& out, int maxEvents)
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    // The FIFO is circular, so a batch may come as two runs; writing the first before the second
    // keeps queue order.
    eventFifo.prepareToRead (maxEvents, start1, size1, start2, size2);

    for (int i = 0; i < size1; ++i)
        writeEventRow (out, eventStorage[start1 + i]);
    for (int i = 0; i < size2; ++i)
        writeEventRow (out, eventStorage[start2 + i]);

    // Frees the slots only after their rows are written, since a producer may then overwrite them.
    eventFifo.finishedRead (size1 + size2);
    return size1 + size2;
}

void VoiceDiagnosticLogger::run()
{
    // A missing or empty file gets the header; appending to earlier rows must not repeat it
    // mid-file.
    const bool wasNonEmpty = logFile.existsAsFile() && logFile.getSize() > 0;

    // Appends: the framework's file stream starts at the end of an existing file.
    juce::FileOutputStream out (logFile, kStreamBufferBytes);
    if (out.failedToOpen())
        return;

    if (! wasNonEmpty)
        out << diagnosticCsvHeader() << "\n";

    while (! threadShouldExit())
    {
        const int written = writeQueuedEvents (out, kWriteBatchSize);
        // Reads and zeroes the count in one atomic step, so a drop reported meanwhile is kept for
        // the next pass.
        const int dropped = droppedEvents.exchange (0);

        if (dropped > 0)
        {
            VoiceDiagnosticEvent overflow;
            overflow.event = (std::int32_t) DiagnosticEventType::QueueOverflow;
            overflow.absoluteSample = absoluteSample;
            overflow.hostBuffer = hostBlockSize;
            overflow.detail = dropped;
            overflow.voiceId = -1;
            overflow.midiNote = -1;
            overflow.ampLevel = 0.0f;
            writeEventRow (out, overflow);
        }

        if (written == 0 && dropped <= 0)
            wait (kIdleWaitMs);
    }

    // Drains what was still queued when the exit request ended the loop.
    while (writeQueuedEvents (out, kWriteBatchSize) > 0)
    {
    }
    out.flush();
}
} // namespace kavro
