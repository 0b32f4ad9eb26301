# The demo job: four blank chips with a few factory-bad blocks each
# (different per socket), a generated image of a few megabytes, the scheme
# "Skip Bad Blocks"; erase, program and verify on all four sockets, then a
# read of one socket.
#   cmake -DNANDPROG=... -DMAKE_IMAGE=... -DJOB=... -DWORK=... [-DEMULATOR=...] -P demo.cmake

function(step title)
  message("")
  message("==== ${title}")
  execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "demo: step \"${title}\" ended with status ${rc}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

step("make an image of 32 blocks (4,325,376 bytes)"
  ${MAKE_IMAGE} ${WORK}/image.bin 32)

step("blank chips in four sockets, each with its own factory-bad blocks"
  ${NANDPROG} chips new ${WORK}/chips --sockets 4
    --bad 0:5,0:17,0:900,1:2,1:30,2:11,2:12,2:2040,3:8,3:1023)

step("job ${JOB}: erase, program, verify on every socket"
  ${NANDPROG} run ${JOB} --chips ${WORK}/chips --image ${WORK}/image.bin
    --ops erase,program,verify --report ${WORK}/report.json)

step("job ${JOB}: read one socket back"
  ${NANDPROG} run ${JOB} --chips ${WORK}/chips --ops read --blocks 32
    --out ${WORK}/read --report ${WORK}/read-report.json)

# What socket index 0 read back is the image: Skip Bad Blocks put logical
# block n in the n-th good block, and reading maps it back.
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/read/read-socket0.bin ${WORK}/image.bin
  RESULT_VARIABLE same)
message("")
if(same EQUAL 0)
  message("demo: the data read from socket index 0 equals the image")
else()
  message(FATAL_ERROR "demo: the data read from socket index 0 differs from the image")
endif()
message("demo: chip files in ${WORK}/chips (socket0.bin to socket3.bin, raw page-plus-spare)")
message("demo: reports ${WORK}/report.json and ${WORK}/read-report.json; read data in ${WORK}/read")
