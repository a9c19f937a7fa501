# Writes map_assets.h: the head of the map page (style sheet and viewer
# script inline) and its tail, as C++ string literals.
file(READ ${SRC}/map.css css)
file(READ ${SRC}/map.js js)
set(head "<!DOCTYPE html>
<html lang=\"en\"><head><meta charset=\"utf-8\">
<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:\">
<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">
<meta name=\"generator\" content=\"rifftree\">
<title>rifftree map</title>
<style>
${css}</style>
<script>
${js}</script>
</head><body><header class=\"rt-top\"><h1>rifftree map</h1><nav class=\"rt-nav\"></nav></header>
<main>
")
file(WRITE ${OUT}.tmp "// Made from map.css and map.js by map_page.cmake.
#pragma once
inline constexpr char kMapHead[] = R\"rifftree_map(${head})rifftree_map\";
inline constexpr char kMapTail[] = \"</main></body></html>\\n\";
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
