# Links go through mold when it is installed: the test programs and the plug-in's libraries are
# large, and the system's default linker took several minutes of a cold two-core build linking
# them, mold a fraction of that.
option(TAVIK_USE_MOLD "Link with mold when it is installed" ON)
find_program(TAVIK_MOLD_PROGRAM mold)

if(TAVIK_USE_MOLD AND TAVIK_MOLD_PROGRAM)
    add_link_options(-fuse-ld=mold)
endif()
