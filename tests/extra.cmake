# Extra wiring for particular test executables.

# The render tests run the built command as a user would.
if(TARGET RenderTests AND TARGET sorvil-render)
    add_dependencies(RenderTests sorvil-render)
    target_compile_definitions(RenderTests PRIVATE SORVIL_RENDER_BINARY="$<TARGET_FILE:sorvil-render>")
endif()

# Loading the built plug-in formats through the framework's own hosting.
if(SORVIL_PLUGIN_FORMATS)
    add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/hosting ${CMAKE_CURRENT_BINARY_DIR}/hosting)
endif()

# The host stand-in's audio thread beside the message thread, under ThreadSanitizer.
if(TEST ProcessorTests)
    set_property(TEST ProcessorTests APPEND PROPERTY LABELS tsan)
endif()
