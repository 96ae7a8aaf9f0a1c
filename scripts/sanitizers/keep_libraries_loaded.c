// Linked into every program of the sanitizer build only. Libraries are never unloaded, so that a
// leak report made at exit can still name the library that allocated the block (GLFW unloads the
// OpenGL driver when it terminates), and the suppressions can match it by that name.
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
