// Counts the frames a program shows, for the idle-cost benchmark: loaded into the program with
// LD_PRELOAD, it stands in front of the windowing library's buffer swap and adds one to a counter
// in the file named by LUMIVANE_BENCH_SWAP_COUNTER, which the benchmark maps and reads.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

struct GLFWwindow;

namespace {

std::atomic<std::uint64_t>* map_counter() {
    const char* path = std::getenv("LUMIVANE_BENCH_SWAP_COUNTER");
    if (path == nullptr) {
        return nullptr;
    }
    const int file = open(path, O_RDWR | O_CLOEXEC);
    if (file < 0) {
        return nullptr;
    }
    void* mapped = mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    close(file);
    return mapped == MAP_FAILED ? nullptr : static_cast<std::atomic<std::uint64_t>*>(mapped);
}

}  // namespace

extern "C" void glfwSwapBuffers(GLFWwindow* window) {
    using swap_function = void (*)(GLFWwindow*);
    static const auto real = reinterpret_cast<swap_function>(dlsym(RTLD_NEXT, "glfwSwapBuffers"));
    static std::atomic<std::uint64_t>* const counter = map_counter();
    if (counter != nullptr) {
        counter->fetch_add(1, std::memory_order_relaxed);
    }
    real(window);
}
