# Debian's libimgui.a (1.86) with the GLFW and OpenGL 3 back ends and the std::string helpers.
# Its font rasteriser comes from libstb.
add_library(imgui_system INTERFACE)
target_include_directories(imgui_system SYSTEM INTERFACE /usr/include/imgui /usr/include/imgui/backends)
target_link_libraries(imgui_system INTERFACE PkgConfig::IMGUI PkgConfig::STB glfw OpenGL::GL ${CMAKE_DL_LIBS})
