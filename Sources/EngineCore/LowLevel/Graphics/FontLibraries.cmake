# Dynamic fonts: FreeType renders glyphs, fontconfig finds system fonts by family name.
find_package(Freetype REQUIRED)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
target_link_libraries(Engine PUBLIC Freetype::Freetype PkgConfig::FONTCONFIG)
