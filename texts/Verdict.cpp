/*
 * Chooses the sentence by a chain of early returns whose order matters, since the later wordings
 * rely on the earlier cases being gone. Stability itself is taken from analysis.stable; the step's
 * sign and the modes only decide how it is worded.
 */
#include "texts/Verdict.h"

#include <algorithm>

namespace zorvek {

std::optional<StabilityVerdict> stabilityVerdict(const CircuitAnalysis &analysis)
{
    if (!analysis.modes)
        return std::nullopt;
    const double step = analysis.step;
    if (analysis.stable) {
        if (step < 0)
            return StabilityVerdict{"Шаг отрицателен, и |1 + hλ| < 1 для всех λ: расчёт устойчив.", true};
        return StabilityVerdict{"Шаг меньше предела устойчивости: расчёт устойчив.", true};
    }
    if (step == 0)
        return StabilityVerdict{"Шаг равен нулю: расчёт не продвигается.", false};
    if (step < 0)
        return StabilityVerdict{"Шаг отрицателен, и |1 + hλ| ≥ 1: расчёт неустойчив.", false};
    // Re λ = 0 counts as no decay: |1 + hλ| is then at least 1 for any step.
    const bool modeWithoutDecay =
        std::any_of(analysis.modes->begin(), analysis.modes->end(), [](const Mode &mode) { return mode.re >= 0; });
    if (modeWithoutDecay)
        return StabilityVerdict{"Предела устойчивости нет (Re λ ≥ 0): явный метод Эйлера неустойчив при любом шаге.",
                                false};
    return StabilityVerdict{"Шаг больше предела устойчивости явного метода Эйлера: расчёт неустойчив.", false};
}

} // namespace zorvek
