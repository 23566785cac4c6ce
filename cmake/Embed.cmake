# tw_embed(<target> <symbol> <file>) makes the bytes of <file> available to
# <target> as `extern const unsigned char <symbol>[]` and
# `extern const unsigned long long <symbol>_size`. The assembler's .incbin
# copies the file at build time, byte for byte, without a generated array.
function(tw_embed target symbol file)
  get_filename_component(abs "${file}" ABSOLUTE)
  set(gen "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cpp")
  file(CONFIGURE OUTPUT "${gen}" CONTENT
"// Generated: embeds ${abs}
asm(\".section .rodata\\n\"
    \".global ${symbol}\\n\"
    \".global ${symbol}_size\\n\"
    \".balign 16\\n\"
    \"${symbol}:\\n\"
    \".incbin \\\"${abs}\\\"\\n\"
    \"${symbol}_end:\\n\"
    \".balign 8\\n\"
    \"${symbol}_size:\\n\"
    \".quad ${symbol}_end - ${symbol}\\n\"
    \".text\\n\");
")
  set_source_files_properties("${gen}" PROPERTIES OBJECT_DEPENDS "${abs}")
  target_sources(${target} PRIVATE "${gen}")
endfunction()
