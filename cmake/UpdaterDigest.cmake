# Writes the header that holds the updater's SHA-256 digest: cmake -DIN=file -DOUT=header -P
file(SHA256 ${IN} _digest)
file(WRITE ${OUT}.tmp "// Made by the build from the updater program; do not edit.\n#pragma once\nnamespace pgapp {\ninline constexpr char kUpdaterDigest[] = \"${_digest}\";\n}\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
