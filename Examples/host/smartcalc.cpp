// The step calculator from a file that includes its header alone, as a host file may:
// its calls take exchange rates, so the header must bring their type with it.
#include "OrvoCore/SmartCalc.hpp"

bool smartCalcFromItsHeaderAlone() {
    const auto none = OrvoCore::SmartCalc::trace("", std::nullopt, true);
    const auto stay = OrvoCore::SmartCalc::trace("step per night: 300*2\nanswer for 5 nights: step1*5", nullptr, true);
    return !none.usable() && stay.usable() && stay.steps.size() == 1 && stay.answers.size() == 1 &&
           stay.answers[0].value == 3000;
}
