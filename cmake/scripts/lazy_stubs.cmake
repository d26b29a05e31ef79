# Writes OUTPUT: one entry point per function a library defines whose symbol matches PATTERN,
# each jumping through a slot (PREFIX_slots) that the library's loader fills when it first opens
# the library (x86-64, System V), and the part the slots' first calls share (PREFIX_bind_common):
# it keeps the argument registers across PREFIX_bind(index) and goes on where that returns. The
# loader defines PREFIX_bind; this file defines PREFIX_count, PREFIX_names and PREFIX_slots.
# Entry points and stubs begin with endbr64 (a no-op unless indirect-branch tracking is on), as
# the slots' jumps are indirect.
# The functions are those LIBRARY exports (nm -D) or those OBJECTS define ('|'-separated).
# Run as: cmake -DNM=.. -DPREFIX=.. -DPATTERN=.. (-DLIBRARY=.. | -DOBJECTS=..) -DOUTPUT=.. -P lazy_stubs.cmake
if(LIBRARY)
  set(files ${LIBRARY})
  set(dynamic -D)
  set(source "from ${LIBRARY}")
else()
  string(REPLACE "|" ";" files "${OBJECTS}")
  set(dynamic)
  set(source "from the library's objects")
endif()
set(names)
foreach(file IN LISTS files)
  execute_process(COMMAND ${NM} ${dynamic} --defined-only ${file}
    OUTPUT_VARIABLE listing RESULT_VARIABLE failed ERROR_VARIABLE why)
  if(failed)
    message(FATAL_ERROR "lazy_stubs: ${NM} could not list ${file}: ${why}")
  endif()
  string(REGEX MATCHALL "[0-9a-f]+ T ${PATTERN}" found "${listing}")
  foreach(line IN LISTS found)
    string(REGEX REPLACE "^[0-9a-f]+ T " "" name "${line}")
    list(APPEND names ${name})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
list(LENGTH names count)
if(count EQUAL 0)
  message(FATAL_ERROR "lazy_stubs: ${files} define no function matching ${PATTERN}")
endif()

set(code "// Written by cmake/scripts/lazy_stubs.cmake ${source}; not edited by hand.\n")
string(APPEND code "// ${count} functions, each a jump through its slot; a slot starts at a stub that hands its\n")
string(APPEND code "// number to ${PREFIX}_bind.\n\n")
string(APPEND code "extern \"C\" {\n")
string(APPEND code "__attribute__((visibility(\"hidden\"))) extern const unsigned ${PREFIX}_count = ${count};\n")
string(APPEND code "__attribute__((visibility(\"hidden\"))) extern const char* const ${PREFIX}_names[] = {\n")
foreach(name IN LISTS names)
  string(APPEND code "    \"${name}\",\n")
endforeach()
string(APPEND code "};\n}\n\nasm(R\"(\n")
string(APPEND code "  .text\n")
set(index 0)
set(slots "")
foreach(name IN LISTS names)
  math(EXPR offset "${index} * 8")
  string(APPEND code "  .globl ${name}\n  .hidden ${name}\n  .type ${name}, @function\n  .p2align 4\n")
  string(APPEND code "${name}:\n  endbr64\n  jmp *${PREFIX}_slots+${offset}(%rip)\n  .size ${name}, .-${name}\n")
  string(APPEND code ".L${PREFIX}_lazy_${index}:\n  endbr64\n  movl $${index}, %r11d\n  jmp ${PREFIX}_bind_common\n")
  string(APPEND slots "  .quad .L${PREFIX}_lazy_${index}\n")
  math(EXPR index "${index} + 1")
endforeach()
# r11 holds the slot's number; the stack is as the caller left it, since the entry point and the
# stub only jump. The argument registers (and al, the vector count of a variadic call) are kept
# across the bind, then the call goes on to the address it returned, as if the caller had called it.
set(common [[
  .p2align 4
  .type @P@_bind_common, @function
@P@_bind_common:
  pushq %rbp
  movq %rsp, %rbp
  subq $192, %rsp
  movq %rdi, 0(%rsp)
  movq %rsi, 8(%rsp)
  movq %rdx, 16(%rsp)
  movq %rcx, 24(%rsp)
  movq %r8, 32(%rsp)
  movq %r9, 40(%rsp)
  movq %rax, 48(%rsp)
  movaps %xmm0, 64(%rsp)
  movaps %xmm1, 80(%rsp)
  movaps %xmm2, 96(%rsp)
  movaps %xmm3, 112(%rsp)
  movaps %xmm4, 128(%rsp)
  movaps %xmm5, 144(%rsp)
  movaps %xmm6, 160(%rsp)
  movaps %xmm7, 176(%rsp)
  movl %r11d, %edi
  call @P@_bind
  movq %rax, %r11
  movq 0(%rsp), %rdi
  movq 8(%rsp), %rsi
  movq 16(%rsp), %rdx
  movq 24(%rsp), %rcx
  movq 32(%rsp), %r8
  movq 40(%rsp), %r9
  movq 48(%rsp), %rax
  movaps 64(%rsp), %xmm0
  movaps 80(%rsp), %xmm1
  movaps 96(%rsp), %xmm2
  movaps 112(%rsp), %xmm3
  movaps 128(%rsp), %xmm4
  movaps 144(%rsp), %xmm5
  movaps 160(%rsp), %xmm6
  movaps 176(%rsp), %xmm7
  movq %rbp, %rsp
  popq %rbp
  jmp *%r11
  .size @P@_bind_common, .-@P@_bind_common
]])
string(REPLACE "@P@" "${PREFIX}" common "${common}")
string(APPEND code "${common}")
string(APPEND code "  .data\n  .p2align 3\n  .globl ${PREFIX}_slots\n  .hidden ${PREFIX}_slots\n  .type ${PREFIX}_slots, @object\n")
string(APPEND code "${PREFIX}_slots:\n${slots}  .size ${PREFIX}_slots, .-${PREFIX}_slots\n  .text\n)\");\n")

# Rewritten only when it changes, so a rebuild does not recompile it.
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL code)
  file(WRITE ${OUTPUT} "${code}")
endif()
