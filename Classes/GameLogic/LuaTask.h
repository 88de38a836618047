#pragma once
// LuaTask: a scripted object as the script runner sees it. The runner makes one task current for
// one script phase; the native functions the script calls reach the object only through these
// operations.
//
// LuaCallArgs: the arguments of one remote call, as the script's signature typed them. Letter i of
// the signature ('I' integer, 'F' float, 'S' string, either case) types argument i; each argument
// is handed over as a pointer to its value (to the characters for a string). An argument the
// script left out, or gave as a value of another Lua type than its letter, is marked absent (its
// pointer then points at a zero value or an empty text). An operation reads its arguments only
// after Accepts() said yes; arguments behind the ones it reads are ignored.
#include <cstddef>
#include <cstdint>

struct LuaCallArgs {
    static constexpr int kMaxArgs = 9;

    const char* name = "";         // the operation
    char signature[kMaxArgs + 1];  // the letters as given, NUL-terminated
    int count = 0;                 // arguments (letters of the signature)
    uint16_t present = 0;          // bit i: argument i was given with the type of its letter
    void* values[kMaxArgs];        // argument i (int32_t*, float* or const char*)

    // True when the first strlen(types) arguments are present with these types ('I', 'F', 'S');
    // otherwise writes the developer message "luaCall Fail: <name>" and returns false, and the
    // operation must not run.
    bool Accepts(const char* types) const;
    // The same without the message.
    bool Has(int index, char type) const;

    int32_t Int(int index) const { return *static_cast<const int32_t*>(values[index]); }
    float Float(int index) const { return *static_cast<const float*>(values[index]); }
    const char* Str(int index) const { return static_cast<const char*>(values[index]); }
};

class LuaTask {
public:
    virtual ~LuaTask() = default;

    // Finds the variable bound to a script name: points valuePtr at its storage (an int32_t, a
    // float, or the characters of a string, by the name's type) and says whether the script may
    // write it. For a writable string, *capacity is set to the bytes of its storage, terminator
    // included (a write that does not fit is refused; left at 0 no string write is accepted).
    // False when the object has no such variable.
    virtual bool BindVariable(const char* name, void*& valuePtr, bool* writable, size_t* capacity) = 0;
    // Clears a range of the object's command variables.
    virtual void ClearCommand(int from, int to) = 0;
    // Performs the named operation. valuePtr points at a zeroed result store on entry: an integer
    // or float result is written through it, a string result replaces the pointer (with the
    // operation's own characters, valid until the script's next call). False when the operation
    // is unknown or refused its arguments.
    virtual bool RemoteCall(const char* name, void*& valuePtr, const LuaCallArgs& args) = 0;
    // Told after the script wrote a variable.
    virtual void _ModifyBindVar(const char* name) = 0;
    // Told each debug print of the script.
    virtual void _LuaDebugPrint(const char* text) {}
    // May replace a random number drawn for the script; a negative result keeps the drawn number.
    virtual int _LuaRand(int drawn) { return -1; }
};
