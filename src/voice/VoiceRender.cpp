// The voice's render entry and the generic render with its steady-sustain
// forms. Audio thread only: nothing here allocates, locks or throws.

#include "voice/BasicSynthVoice.h"
#include "voice/render/RenderPipeline.h"

#include <algorithm>

using namespace kavro;
using kavro::render::FilterStage;
using kavro::render::Sources;
using kavro::render::Steadiness;

//==============================================================================
// The render entry

void BasicSynthVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (noteStart.pending)
        finishNoteStart();

    // A placeholder inside a performance unison group: its leader renders the sound.
    if (stackLeader != nullptr)
        return;

    if (groupSize >= kMinGroupSize && isVoiceActive())
    {
        renderUnisonGroup (output, startSample, numSamples);
        return;
    }

    if (role == VoiceRole::GroupBus)
    {
        switch (filterModel)
        {
            case FilterModel::Ladder24: renderGroupBusLadder24 (output, startSample, numSamples); return;
            case FilterModel::Ladder12: renderGroupBusLadder12 (output, startSample, numSamples); return;
            case FilterModel::Ota24: renderGroupBusOta24 (output, startSample, numSamples); return;
            case FilterModel::State12: renderGroupBusState12 (output, startSample, numSamples); return;
        }
        renderGroupBusAnyModel (output, startSample, numSamples);
        return;
    }

    // The class is final, so the voice's dynamic type is always exactly
    // BasicSynthVoice and the model-specific selectors apply.
    if (filterModel == FilterModel::Ota24)
        selectOta24Render (output, startSample, numSamples);
    else if (filterModel == FilterModel::State12)
        selectState12Render (output, startSample, numSamples);
    else
        selectLadderRender (output, startSample, numSamples);
}

void BasicSynthVoice::renderUnisonGroup (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
{
    auto& group = *unisonGroup;
    const bool stereo = output.getNumChannels() >= 2;
    auto& scratch = group.getScratchBuffer (stereo);

    if (numSamples <= 0)
        return;

    // Without a channel the group still runs and ends as usual, writing nothing.
    auto* left = output.getNumChannels() >= 1 ? output.getWritePointer (0) + startSample : nullptr;
    auto* right = stereo ? output.getWritePointer (1) + startSample : nullptr;

    for (int offset = 0; offset < numSamples; offset += PerformanceUnisonGroup::Owner::kChunkSamples)
    {
        const int length = std::min (PerformanceUnisonGroup::Owner::kChunkSamples, numSamples - offset);

        scratch.clear(); // clears only when something was added since
        group.renderGroup (scratch, 0, length);

        const auto* groupLeft = scratch.getReadPointer (0);
        const auto* groupRight = scratch.getNumChannels() >= 2 ? scratch.getReadPointer (1) : nullptr;

        for (int i = 0; i < length; ++i)
        {
            const float h = fadeOutSteps > 0 ? fadeOutGain : 0.0f;
            const float l = h * fadeOutStart[0] + groupLeft[i];
            const float r = groupRight != nullptr ? h * fadeOutStart[1] + groupRight[i] : l;
            if (left != nullptr)
                left[offset + i] += l;
            if (right != nullptr)
                right[offset + i] += r;
            lastOutput = { l, r };

            // The held pair stays: only the weight runs out.
            if (fadeOutSteps > 0)
            {
                --fadeOutSteps;
                fadeOutGain = std::max (0.0f, fadeOutGain - fadeOutStep);
            }
        }

        // The group has ended once its active bus pair has fallen silent.
        const int slot = activeBusSlot();
        const auto isSounding = [&group] (int index) {
            const auto* voice = group.getGroupVoice (index);
            return voice != nullptr && voice->isVoiceActive();
        };
        if (! isSounding (slot) && ! isSounding (slot + 1))
        {
            groupSize = 0;
            ampEnvelope.resetToIdle();
            filterEnvelope.resetToIdle();
            detachUnisonMembers();
            clearCurrentNote();
            return;
        }
    }
}

//==============================================================================
// Selectors: the same rows for every family, different targets.

void BasicSynthVoice::selectLadderRender (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
{
    RenderPipeline::select (*this, RenderPipeline::familyFor (FilterModel::Ladder24), output, startSample, numSamples);
}

void BasicSynthVoice::selectOta24Render (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
{
    RenderPipeline::select (*this, RenderPipeline::familyFor (FilterModel::Ota24), output, startSample, numSamples);
}

void BasicSynthVoice::selectState12Render (juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
{
    RenderPipeline::select (*this, RenderPipeline::familyFor (FilterModel::State12), output, startSample, numSamples);
}

//==============================================================================
// The generic render and its steady-sustain forms

KAVRO_DEFINE_RENDER_ENTRY_WITH_STAGE (renderGeneric, generic, anyModel)
