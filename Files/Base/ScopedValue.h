// Sets a variable for the length of a scope and puts its previous value back
// when the scope ends, also when an error unwinds through it.
#pragma once

template <typename T>
class ScopedValue {
public:
    ScopedValue(T& variable, const T& value) : m_variable(variable), m_saved(variable) { variable = value; }
    ~ScopedValue() { m_variable = m_saved; }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

    const T& Saved() const { return m_saved; }

private:
    T& m_variable;
    T m_saved;
};
