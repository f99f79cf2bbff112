#include "../plugin/VocalynxProcessor.h"

uint16_t VocalynxProcessor::computeScaleMask() const noexcept
{
    return 0x0FFF;
}

void VocalynxProcessor::updateCorrection() noexcept
{
    const float tickMs = (float) (32000.0 / sampleRate.load (std::memory_order_relaxed));

    appliedShift *= std::exp (-tickMs / 20.0f);
    mainRatio = 1.0f;
    harmEnabled.fill (false);
    ++unvoicedTicks;
    shifter.setPeriod (0.0f, false);

    if ((float) unvoicedTicks * tickMs > 80.0f)
        currentTarget = -1.0f;

    wasVoiced = false;
    detectedHz.store (0.0f);
    detectedNote.store (inputNote);
    correctedNote.store (outputNote);
    targetNote.store (currentTarget);
    isVoiced.store (false);
    isInTune.store (false);
}
