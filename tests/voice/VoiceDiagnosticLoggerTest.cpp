/*
 * Pins down the diagnostic CSV, from event names and header to the format of single cells, and
 * checks that the logger stays idle in normal use. Rows are written straight into memory, so the
 * format tests need neither a file nor the logger's thread. The expected header also serves as the
 * map from column name to cell index, so header and row have to keep the same order. The last
 * tests cover the logger alone and then inside a processor that is prepared, played and released.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "voice/VoiceDiagnosticLogger.h"

#include <limits>

namespace
{
using kavro::VoiceDiagnosticEvent;
using kavro::VoiceDiagnosticLogger;

// Spelled out here instead of taken from diagnosticCsvHeader, so that a renamed, moved or added
// column fails a test. The pieces join into one line, which is why each piece but the last ends in
// a comma.
constexpr const char* kExpectedHeader =
    "absolute_sample,sample_time_seconds,host_buffer,event,voice_id,midi_note,amp_level,detail,wall_clock_ms,"
    "callback_gap_ms,process_ms,deadline_ms,synth_ms,phaser_ms,chorus_ms,delay_ms,reverb_ms,output_ms,pre_fx_peak,"
    "output_peak,active_voices,phaser_peak,chorus_peak,delay_peak,reverb_peak,master_gain,fx_active_mask,"
    "fx_nonfinite_mask,fx_stage_trace_active,voice_mixer_peak,voice_filter_stage1_peak,voice_filter_stage2_peak,"
    "voice_filter_bus_peak,voice_vca_peak,voice_cutoff_hz,voice_resonance,voice_drive,voice_filter_model,"
    "voice_unison_group,voice_mono,voice_update_ms,voice_render_ms,synth_other_ms,process_thread_cpu_ms,"
    "synth_thread_cpu_ms,voice_render_thread_cpu_ms,cpu_timing_valid,detailed_cpu_timing_valid,timing_block_index,"
    "callback_index,callback_wall_clock_ms,audio_thread_token,host_position_valid,host_sample_position_valid,"
    "host_sample_position,host_ppq_valid,host_ppq,host_playing,midi_channel,synth_lock_entry_ms,"
    "synth_lock_entry_cpu_ms,synth_render_calls,synth_lock_contended_calls,voice_body_ms,voice_body_thread_cpu_ms,"
    "voice_body_calls,render_split_timing_valid";

// Empty cells keep their place as empty strings, so an index found in the header fits the row as
// well.
juce::StringArray cellsOf (const juce::String& line) { return juce::StringArray::fromTokens (line, ",", ""); }

// Calls the row writer directly, bypassing the queue and the writer loop.
juce::String rowOf (const VoiceDiagnosticLogger& logger, const VoiceDiagnosticEvent& event)
{
    juce::MemoryOutputStream out;
    logger.writeEventRow (out, event);
    return out.toString();
}

TEST (VoiceDiagnosticLogger, EventNames)
{
    struct Case
    {
        std::int32_t type;
        const char* name;
    };
    // Codes arrive as plain integers, so values outside the named range have to be caught on both
    // sides: 24 still has a name, while 25, -1 and the lowest 32-bit value give UNKNOWN.
    const Case cases[] = {
        { 0, "PREPARE" },
        { 1, "BLOCK_START" },
        { 4, "VOICE_START" },
        { 5, "VOICE_STOP" },
        { 6, "VOICE_STOP_IGNORED_ALREADY_RELEASING" },
        { 7, "VOICE_RELEASE_COMPLETE" },
        { 8, "VOICE_STEAL" },
        { 9, "QUEUE_OVERFLOW" },
        { 16, "REVERB_RUNAWAY_SAFETY_RESET" },
        { 21, "HOST_BUFFER_SIZE_CHANGE" },
        { 23, "MIDI_INPUT_NOTE_ON" },
        { 24, "MIDI_INPUT_NOTE_OFF" },
        { -1, "UNKNOWN" },
        { 25, "UNKNOWN" },
        { std::numeric_limits<std::int32_t>::min(), "UNKNOWN" },
    };
    for (const auto& c : cases)
        EXPECT_STREQ (kavro::diagnosticEventName (c.type), c.name) << "type " << c.type;

    // Ties the enumerators to the names, so renumbering one without moving its name fails.
    EXPECT_STREQ (kavro::diagnosticEventName ((std::int32_t) kavro::DiagnosticEventType::QueueOverflow), "QUEUE_OVERFLOW");
    EXPECT_STREQ (kavro::diagnosticEventName ((std::int32_t) kavro::DiagnosticEventType::MidiInputNoteOff), "MIDI_INPUT_NOTE_OFF");
}

TEST (VoiceDiagnosticLogger, HeaderHas67ColumnsInFileOrder)
{
    EXPECT_EQ (kavro::diagnosticCsvHeader(), juce::String (kExpectedHeader));
    // Counts the expected text itself, so a comma lost between two pieces is noticed.
    EXPECT_EQ (cellsOf (kExpectedHeader).size(), 67);
}

TEST (VoiceDiagnosticLogger, RowWritesEachColumnInItsFormat)
{
    VoiceDiagnosticLogger logger;

    // Fields not set below keep their defaults, and the table checks some of those too, such as -1
    // for voice_filter_model and 1 for voice_unison_group.
    VoiceDiagnosticEvent event;
    event.absoluteSample = 66150; // 1.5 s at the logger's 44100 Hz
    event.hostBuffer = 512;
    event.event = 8;
    event.voiceId = 7;
    event.midiNote = 60;
    event.ampLevel = 0.5f;
    event.detail = -3;
    event.wallClockMs = 1.25;
    event.preFxPeak = 0.25f;
    event.voiceCutoffHz = 1000.0f;
    // The largest unsigned 64-bit value would come out as -1 if the writer passed it through a
    // signed type.
    event.timingBlockIndex = std::numeric_limits<std::uint64_t>::max();
    // The host position is signed. It and the PPQ value are written as they are, although their
    // valid flags stay at 0.
    event.hostSamplePosition = -5;
    event.hostPpq = 2.5;
    event.renderSplitTimingValid = 1;

    struct Cell
    {
        const char* column;
        const char* text;
    };
    // The number of decimals depends on the column: six for milliseconds and cutoff, eight for
    // amp_level, nine for peaks, PPQ and sample time. The fractions chosen, such as 0.25 and 2.5,
    // are exact in binary, so no digit hangs on rounding.
    const Cell expected[] = {
        { "absolute_sample", "66150" },
        { "sample_time_seconds", "1.500000000" },
        { "host_buffer", "512" },
        { "event", "VOICE_STEAL" },
        { "voice_id", "7" },
        { "midi_note", "60" },
        { "amp_level", "0.50000000" },
        { "detail", "-3" },
        { "wall_clock_ms", "1.250000" },
        { "callback_gap_ms", "0.000000" },
        { "pre_fx_peak", "0.250000000" },
        { "master_gain", "0.000000000" },
        { "voice_cutoff_hz", "1000.000000" },
        { "voice_filter_model", "-1" },
        { "voice_unison_group", "1" },
        { "timing_block_index", "18446744073709551615" },
        { "host_sample_position", "-5" },
        { "host_ppq", "2.500000000" },
        { "render_split_timing_valid", "1" },
    };

    const auto row = rowOf (logger, event);
    ASSERT_TRUE (row.endsWith ("\n"));
    EXPECT_EQ (row.indexOfChar ('\n'), row.length() - 1); // one line
    const auto header = cellsOf (kExpectedHeader);
    // The newline goes first, or the last cell would read as 1 plus a line break and not match.
    const auto cells = cellsOf (row.trimCharactersAtEnd ("\n"));
    // Stops here on a wrong count, since cells looked up by header index would then mean nothing.
    ASSERT_EQ (cells.size(), 67);

    for (const auto& c : expected)
    {
        const int column = header.indexOf (c.column);
        // indexOf gives -1 for a name the header lacks, which would otherwise show up only as a
        // puzzling cell mismatch.
        ASSERT_GE (column, 0) << c.column;
        EXPECT_EQ (cells[column], juce::String (c.text)) << c.column;
    }
}

TEST (VoiceDiagnosticLogger, DefaultEventIsABlockStartWithNoVoice)
{
    VoiceDiagnosticLogger logger;
    const auto row = rowOf (logger, VoiceDiagnosticEvent {});
    // Compares the whole line, so columns absent from the table above are covered too. A new
    // column or a changed default has to be entered here as well as in the header. The -1 cells
    // stand for no voice, no note and no filter model.
    EXPECT_EQ (row,
               "0,0.000000000,0,BLOCK_START,-1,-1,0.00000000,0,"
               "0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,"
               "0.000000000,0.000000000,0,0.000000000,0.000000000,0.000000000,0.000000000,0.000000000,0,0,0,"
               "0.000000000,0.000000000,0.000000000,0.000000000,0.000000000,0.000000,0.000000,0.000000,-1,1,0,"
               "0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0,0,0,0,0.000000,0,0,0,0,0,0.000000000,0,0,"
               "0.000000,0.000000,0,0,0.000000,0.000000,0,0\n");
}

TEST (VoiceDiagnosticLogger, StaysIdle)
{
    VoiceDiagnosticLogger logger;
    EXPECT_EQ (logger.getThreadName(), juce::String ("Kavro Synth Realtime Diagnostics"));
    EXPECT_FALSE (logger.isThreadRunning());
    EXPECT_EQ (logger.getFreeQueueSpace(), 0); // the queue cannot hold an event

    // Records nothing; answers the host block size, which is never set.
    EXPECT_EQ (logger.recordVoiceEvent (4, 1000, 3, 60, 0.8f, 0), 0);
    EXPECT_EQ (logger.getFreeQueueSpace(), 0);

    // With no file set the writer loop cannot open a stream and ends at once.
    logger.run();
    // run() was called on the test's own thread, not through startThread, so reaching this line
    // shows that the loop returned.
    EXPECT_FALSE (logger.isThreadRunning());
}

TEST (VoiceDiagnosticLogger, ProcessorNeverStartsIt)
{
    KavroSynthesizerAudioProcessor processor;
    EXPECT_FALSE (processor.diagnosticsLogger.isThreadRunning());

    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // The note-on gives the block a voice to start, so the check covers a block with a note event
    // and not just silence.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);
    processor.releaseResources();

    EXPECT_FALSE (processor.diagnosticsLogger.isThreadRunning());
    // Still 0 after a full prepare, play and release, so preparing the processor does not give the
    // queue any room.
    EXPECT_EQ (processor.diagnosticsLogger.getFreeQueueSpace(), 0);
}
} // namespace
