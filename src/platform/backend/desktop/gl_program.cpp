/*
 * Turns a vertex and a fragment source into a linked GL program, stopping at the first stage that
 * fails. Compile stores the driver's log and hands back 0, and BuildProgram then drops the shader
 * it already holds. A GL context must be current on the calling thread.
 */
#include "platform/backend/desktop/gl_program.h"

namespace eng::desktop {

namespace {

std::string OneLine(std::string s) {
    for (char& c : s)
        if (c == '\n') c = ' ';
    return s;
}

GLuint Compile(GLenum kind, const char* src, std::string& error) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = OneLine(std::string("shader does not compile: ") + log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

GLuint BuildProgram(const char* vertexSource, const char* fragmentSource, std::string& error) {
    GLuint v = Compile(GL_VERTEX_SHADER, vertexSource, error);
    if (!v) return 0;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fragmentSource, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // A shader still attached is only marked for deletion, so the program keeps both stages until
    // it is deleted itself.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = OneLine(std::string("shaders do not link: ") + log);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace eng::desktop
