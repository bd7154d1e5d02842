#pragma once

// A recorder of real-time diagnostics: producers report note and voice events,
// a writer thread appends them as rows of a CSV file.
//
// In this synthesizer the logger is dormant. The processor builds one and
// destroys it, but never starts its thread, sets no file and hands no voice
// a pointer to it; its queue cannot hold an event. Nothing turns it on.

#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace kavro
{
enum class DiagnosticEventType : std::int32_t
{
    Prepare = 0,
    BlockStart,
    MidiNoteOn,
    MidiNoteOff,
    VoiceStart,
    VoiceStop,
    VoiceStopIgnoredAlreadyReleasing,
    VoiceReleaseComplete,
    VoiceSteal,
    QueueOverflow,
    CallbackGap,
    ProcessNearDeadline,
    ProcessOverrun,
    RealtimeHealth,
    UnexpectedSilence,
    RunawayOutputNoVoice,
    ReverbRunawaySafetyReset,
    VoiceDspTrace,
    VoiceDspAnomaly,
    OutputDiscontinuity,
    ReleaseResources,
    HostBufferSizeChange,
    EmptyAudioBlock,
    MidiInputNoteOn,
    MidiInputNoteOff
};

// The names the CSV writes, indexed by event type.
inline constexpr const char* kDiagnosticEventNames[] = {
    "PREPARE", "BLOCK_START", "MIDI_NOTE_ON", "MIDI_NOTE_OFF", "VOICE_START", "VOICE_STOP",
    "VOICE_STOP_IGNORED_ALREADY_RELEASING", "VOICE_RELEASE_COMPLETE", "VOICE_STEAL", "QUEUE_OVERFLOW",
    "CALLBACK_GAP", "PROCESS_NEAR_DEADLINE", "PROCESS_OVERRUN", "REALTIME_HEALTH", "UNEXPECTED_SILENCE",
    "RUNAWAY_OUTPUT_NO_VOICE", "REVERB_RUNAWAY_SAFETY_RESET", "VOICE_DSP_TRACE", "VOICE_DSP_ANOMALY",
    "OUTPUT_DISCONTINUITY", "RELEASE_RESOURCES", "HOST_BUFFER_SIZE_CHANGE", "EMPTY_AUDIO_BLOCK",
    "MIDI_INPUT_NOTE_ON", "MIDI_INPUT_NOTE_OFF"
};
inline constexpr int kNumDiagnosticEventTypes = (int) (sizeof (kDiagnosticEventNames) / sizeof (kDiagnosticEventNames[0]));
static_assert (kNumDiagnosticEventTypes == 25);

// "UNKNOWN" for any value outside the event types.
const char* diagnosticEventName (std::int32_t eventType) noexcept;

// How a column is written: a decimal integer, the event's name, or fixed-point
// text with that many digits after the point.
enum class DiagnosticCellFormat
{
    Decimal,
    EventName,
    Fixed6,
    Fixed8,
    Fixed9
};

// The CSV columns in file order. FIELD (type, member, column name, format, initial)
// is one field of VoiceDiagnosticEvent; COMPUTED (column name) is derived while writing.
#define KAVRO_DIAGNOSTIC_COLUMNS(FIELD, COMPUTED)                                          \
    FIELD (std::int64_t, absoluteSample, "absolute_sample", Decimal, 0)                    \
    COMPUTED ("sample_time_seconds")                                                       \
    FIELD (std::int32_t, hostBuffer, "host_buffer", Decimal, 0)                            \
    FIELD (std::int32_t, event, "event", EventName, 1)                                     \
    FIELD (std::int32_t, voiceId, "voice_id", Decimal, -1)                                 \
    FIELD (std::int32_t, midiNote, "midi_note", Decimal, -1)                               \
    FIELD (float, ampLevel, "amp_level", Fixed8, 0)                                        \
    FIELD (std::int32_t, detail, "detail", Decimal, 0)                                     \
    FIELD (double, wallClockMs, "wall_clock_ms", Fixed6, 0)                                \
    FIELD (double, callbackGapMs, "callback_gap_ms", Fixed6, 0)                            \
    FIELD (double, processMs, "process_ms", Fixed6, 0)                                     \
    FIELD (double, deadlineMs, "deadline_ms", Fixed6, 0)                                   \
    FIELD (double, synthMs, "synth_ms", Fixed6, 0)                                         \
    FIELD (double, phaserMs, "phaser_ms", Fixed6, 0)                                       \
    FIELD (double, chorusMs, "chorus_ms", Fixed6, 0)                                       \
    FIELD (double, delayMs, "delay_ms", Fixed6, 0)                                         \
    FIELD (double, reverbMs, "reverb_ms", Fixed6, 0)                                       \
    FIELD (double, outputMs, "output_ms", Fixed6, 0)                                       \
    FIELD (float, preFxPeak, "pre_fx_peak", Fixed9, 0)                                     \
    FIELD (float, outputPeak, "output_peak", Fixed9, 0)                                    \
    FIELD (std::int32_t, activeVoices, "active_voices", Decimal, 0)                        \
    FIELD (float, phaserPeak, "phaser_peak", Fixed9, 0)                                    \
    FIELD (float, chorusPeak, "chorus_peak", Fixed9, 0)                                    \
    FIELD (float, delayPeak, "delay_peak", Fixed9, 0)                                      \
    FIELD (float, reverbPeak, "reverb_peak", Fixed9, 0)                                    \
    FIELD (float, masterGain, "master_gain", Fixed9, 0)                                    \
    FIELD (std::int32_t, fxActiveMask, "fx_active_mask", Decimal, 0)                       \
    FIELD (std::int32_t, fxNonfiniteMask, "fx_nonfinite_mask", Decimal, 0)                 \
    FIELD (std::int32_t, fxStageTraceActive, "fx_stage_trace_active", Decimal, 0)          \
    FIELD (float, voiceMixerPeak, "voice_mixer_peak", Fixed9, 0)                           \
    FIELD (float, voiceFilterStage1Peak, "voice_filter_stage1_peak", Fixed9, 0)            \
    FIELD (float, voiceFilterStage2Peak, "voice_filter_stage2_peak", Fixed9, 0)            \
    FIELD (float, voiceFilterBusPeak, "voice_filter_bus_peak", Fixed9, 0)                  \
    FIELD (float, voiceVcaPeak, "voice_vca_peak", Fixed9, 0)                               \
    FIELD (float, voiceCutoffHz, "voice_cutoff_hz", Fixed6, 0)                             \
    FIELD (float, voiceResonance, "voice_resonance", Fixed6, 0)                            \
    FIELD (float, voiceDrive, "voice_drive", Fixed6, 0)                                    \
    FIELD (std::int32_t, voiceFilterModel, "voice_filter_model", Decimal, -1)              \
    FIELD (std::int32_t, voiceUnisonGroup, "voice_unison_group", Decimal, 1)               \
    FIELD (std::int32_t, voiceMono, "voice_mono", Decimal, 0)                              \
    FIELD (double, voiceUpdateMs, "voice_update_ms", Fixed6, 0)                            \
    FIELD (double, voiceRenderMs, "voice_render_ms", Fixed6, 0)                            \
    FIELD (double, synthOtherMs, "synth_other_ms", Fixed6, 0)                              \
    FIELD (double, processThreadCpuMs, "process_thread_cpu_ms", Fixed6, 0)                 \
    FIELD (double, synthThreadCpuMs, "synth_thread_cpu_ms", Fixed6, 0)                     \
    FIELD (double, voiceRenderThreadCpuMs, "voice_render_thread_cpu_ms", Fixed6, 0)        \
    FIELD (std::int32_t, cpuTimingValid, "cpu_timing_valid", Decimal, 0)                   \
    FIELD (std::int32_t, detailedCpuTimingValid, "detailed_cpu_timing_valid", Decimal, 0)  \
    FIELD (std::uint64_t, timingBlockIndex, "timing_block_index", Decimal, 0)              \
    FIELD (std::uint64_t, callbackIndex, "callback_index", Decimal, 0)                     \
    FIELD (double, callbackWallClockMs, "callback_wall_clock_ms", Fixed6, 0)               \
    FIELD (std::uint64_t, audioThreadToken, "audio_thread_token", Decimal, 0)              \
    FIELD (std::int32_t, hostPositionValid, "host_position_valid", Decimal, 0)             \
    FIELD (std::int32_t, hostSamplePositionValid, "host_sample_position_valid", Decimal, 0) \
    FIELD (std::int64_t, hostSamplePosition, "host_sample_position", Decimal, 0)           \
    FIELD (std::int32_t, hostPpqValid, "host_ppq_valid", Decimal, 0)                       \
    FIELD (double, hostPpq, "host_ppq", Fixed9, 0)                                         \
    FIELD (std::int32_t, hostPlaying, "host_playing", Decimal, 0)                          \
    FIELD (std::int32_t, midiChannel, "midi_channel", Decimal, 0)                          \
    FIELD (double, synthLockEntryMs, "synth_lock_entry_ms", Fixed6, 0)                     \
    FIELD (double, synthLockEntryCpuMs, "synth_lock_entry_cpu_ms", Fixed6, 0)              \
    FIELD (std::int32_t, synthRenderCalls, "synth_render_calls", Decimal, 0)               \
    FIELD (std::int32_t, synthLockContendedCalls, "synth_lock_contended_calls", Decimal, 0) \
    FIELD (double, voiceBodyMs, "voice_body_ms", Fixed6, 0)                                \
    FIELD (double, voiceBodyThreadCpuMs, "voice_body_thread_cpu_ms", Fixed6, 0)            \
    FIELD (std::int32_t, voiceBodyCalls, "voice_body_calls", Decimal, 0)                   \
    FIELD (std::int32_t, renderSplitTimingValid, "render_split_timing_valid", Decimal, 0)

// One row of the file.
struct VoiceDiagnosticEvent
{
#define KAVRO_DIAGNOSTIC_DECLARE_FIELD(type, member, name, format, initial) type member = initial;
#define KAVRO_DIAGNOSTIC_NO_FIELD(name)
    KAVRO_DIAGNOSTIC_COLUMNS (KAVRO_DIAGNOSTIC_DECLARE_FIELD, KAVRO_DIAGNOSTIC_NO_FIELD)
#undef KAVRO_DIAGNOSTIC_DECLARE_FIELD
#undef KAVRO_DIAGNOSTIC_NO_FIELD
};

// The column names in file order.
inline constexpr const char* kDiagnosticCsvColumns[] = {
#define KAVRO_DIAGNOSTIC_FIELD_NAME(type, member, name, format, initial) name,
#define KAVRO_DIAGNOSTIC_COMPUTED_NAME(name) name,
    KAVRO_DIAGNOSTIC_COLUMNS (KAVRO_DIAGNOSTIC_FIELD_NAME, KAVRO_DIAGNOSTIC_COMPUTED_NAME)
#undef KAVRO_DIAGNOSTIC_FIELD_NAME
#undef KAVRO_DIAGNOSTIC_COMPUTED_NAME
};
inline constexpr int kNumDiagnosticCsvColumns = (int) (sizeof (kDiagnosticCsvColumns) / sizeof (kDiagnosticCsvColumns[0]));
static_assert (kNumDiagnosticCsvColumns == 67);

// The header line, without its line end.
juce::String diagnosticCsvHeader();

class VoiceDiagnosticLogger : public juce::Thread
{
public:
    VoiceDiagnosticLogger();
    ~VoiceDiagnosticLogger() override;

    // Audio thread. Records nothing: returns the host block size and touches nothing else.
    std::int32_t recordVoiceEvent (std::int32_t eventType, std::int64_t absoluteSamplePosition,
                                   std::int32_t voiceId, std::int32_t note, float level, std::int32_t detail) const noexcept;

    // Writer thread body: appends queued events to the log file until asked to exit.
    void run() override;

    // Writes one event as one CSV line.
    void writeEventRow (juce::OutputStream& out, const VoiceDiagnosticEvent& event) const;

    // Room left in the event queue; the queue is built to hold no event.
    int getFreeQueueSpace() const noexcept { return eventFifo.getFreeSpace(); }

private:
    static constexpr int kWriteBatchSize = 512;     // events per batch
    static constexpr int kIdleWaitMs = 250;         // writer wait when nothing arrived
    static constexpr size_t kStreamBufferBytes = 65536;

    int writeQueuedEvents (juce::OutputStream& out, int maxEvents);

    VoiceDiagnosticEvent eventStorage[1];
    juce::AbstractFifo eventFifo { 1 }; // over eventStorage; the framework's FIFO keeps one slot free, so it holds no event
    std::atomic<std::int32_t> droppedEvents { 0 };
    double loggerSampleRate = 44100.0; // Hz, for the time column
    std::int32_t hostBlockSize = 0;
    std::int64_t absoluteSample = 0;
    juce::File logFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceDiagnosticLogger)
};
} // namespace kavro
