#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESFunctions.h"

#include <map>
#include <string>
#include <vector>

namespace Corvane::EngineCore {

// A GL table that draws nothing: it logs every call with its arguments ("glEnable(GL_BLEND)")
// and answers strings, limits, object names and the framebuffer status as configured, so that
// tests can check call orders and reach drivers this machine does not have. Constructing one
// installs it; destroying it puts the previous table back. One at a time.
class GLESRecorder {
public:
    GLESRecorder();
    ~GLESRecorder();
    GLESRecorder(const GLESRecorder&) = delete;
    GLESRecorder& operator=(const GLESRecorder&) = delete;

    const std::vector<std::string>& GetCalls() const { return calls; }
    std::vector<std::string> TakeCalls();
    // The recorded calls whose text starts with the prefix.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;

    // Null makes glGetString answer null.
    void SetString(GLenum name, const char* value);
    void SetIntegers(GLenum name, std::vector<GLint> values) { integers[name] = std::move(values); }
    void SetFloats(GLenum name, std::vector<GLfloat> values) { floats[name] = std::move(values); }
    void SetFramebufferStatus(GLenum status) { framebufferStatus = status; }
    // While set, every glGen* call hands out the name 0 (an object the driver could not make).
    void SetNamesExhausted(bool on) { namesExhausted = on; }
    // Pointers within 16 MB after the base are logged as "data+offset".
    void SetDataBase(const void* base) { dataBase = static_cast<const unsigned char*>(base); }

    const GLESFunctions& GetTable() const { return table; }

    // Used by the recording functions.
    static GLESRecorder* Active();
    void Record(std::string call) { calls.push_back(std::move(call)); }
    std::string FormatPointer(const void* pointer) const;
    const GLubyte* AnswerString(GLenum name) const;
    void AnswerIntegers(GLenum name, GLint* values) const;
    void AnswerFloats(GLenum name, GLfloat* values) const;
    GLuint NextName() { return namesExhausted ? 0 : ++lastName; }
    GLenum GetFramebufferStatus() const { return framebufferStatus; }

private:
    GLESFunctions table;
    const GLESFunctions* previous = nullptr;
    std::vector<std::string> calls;
    std::map<GLenum, std::string> strings;
    std::map<GLenum, bool> nullStrings;
    std::map<GLenum, std::vector<GLint>> integers;
    std::map<GLenum, std::vector<GLfloat>> floats;
    GLenum framebufferStatus;
    bool namesExhausted = false;
    GLuint lastName = 0;
    const unsigned char* dataBase = nullptr;
};

} // namespace Corvane::EngineCore
