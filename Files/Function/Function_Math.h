// The maths group of built-ins: value-kind tests, whole-array access, random
// numbers, arithmetic and trigonometry, aggregates, conversions, vector
// helpers and the comparison epsilon, together with the string built-ins.
#pragma once

// Registers the group's 105 built-ins (the string ones through
// InitStringFunctions).
void InitMathFunctions();

// Registers the string built-ins; called by InitMathFunctions.
void InitStringFunctions();
