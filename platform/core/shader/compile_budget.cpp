/*
 * Holds a shader's counted costs against fixed limits, one after the other, and refuses it at the
 * first that is exceeded, with a reason that gives both numbers. The counts come from the shader's
 * interface, so that has to be read first.
 */
#include "compile_budget.h"

namespace platform {

bool checkCompileBudget(const ShaderCost& cost, std::string* reason) {
    // Without counts there is nothing to compare, so the shader passes.
    if (!cost.known) return true;
    // The limit itself still passes: 512 calls are accepted, 513 are not.
    if (cost.transcendentalScalars > kMaxTranscendentalScalars) {
        *reason = "the shader makes " + std::to_string(cost.transcendentalScalars) +
                  " transcendental function calls (sin, pow, exp and the like, per component), more than the " +
                  std::to_string(kMaxTranscendentalScalars) + " this platform compiles";
        return false;
    }
    if (cost.constantArrayElements > kMaxConstantArrayElements) {
        *reason = "the shader's constant arrays hold " + std::to_string(cost.constantArrayElements) +
                  " elements, more than the " + std::to_string(kMaxConstantArrayElements) + " this platform compiles";
        return false;
    }
    if (cost.variableArrayElements > kMaxVariableArrayElements) {
        *reason = "the shader's private and function arrays hold " + std::to_string(cost.variableArrayElements) +
                  " elements, more than the " + std::to_string(kMaxVariableArrayElements) + " this platform compiles";
        return false;
    }
    return true;
}

}  // namespace platform
