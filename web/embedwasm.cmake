# Writes a WebAssembly module as a script that hands its bytes to the page, which works from
# file:// too, where nothing can be fetched. -DWASM=module.wasm -DOUT=script.js -DNAME=global
file(READ ${WASM} bytes HEX)
string(TOUPPER "${bytes}" bytes)
file(WRITE ${OUT} "// Generated from argon2id.c at build time.\nself.${NAME} = \"${bytes}\";\n")
