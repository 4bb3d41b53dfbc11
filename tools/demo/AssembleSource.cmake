# Makes the package builder's source folder of the demo (cmake -P, with -D variables):
#   SOURCE   tools/demo/package (the script, texts and licence, UTF-8 text files)
#   OUT      the source folder to make (emptied first)
#   BINARIES the demo's built files, separated by '|': the first goes beside the script
#            (Install.Dll), the others into files\
# The text files become code page 1251 with CR LF line ends, as the installer reads them.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/files)

function(to_1251 from to)
    execute_process(COMMAND iconv -f UTF-8 -t CP1251 INPUT_FILE ${from} OUTPUT_VARIABLE text
        RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "iconv could not convert ${from}")
    endif()
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${to} "${text}")
endfunction()

to_1251(${SOURCE}/Install.Ini ${OUT}/Install.Ini)
file(COPY ${SOURCE}/licence.rtf DESTINATION ${OUT})
foreach(name readme.txt demo.ini sample.txt)
    to_1251(${SOURCE}/${name} ${OUT}/files/${name})
endforeach()

string(REPLACE "|" ";" binaries "${BINARIES}")
list(POP_FRONT binaries plugin)
file(COPY ${plugin} DESTINATION ${OUT})
foreach(binary IN LISTS binaries)
    file(COPY ${binary} DESTINATION ${OUT}/files)
endforeach()
