#version 120
// Writes the interpolated colour unchanged (alpha included, so blending still works).
void main() {
    gl_FragColor = gl_Color;
}
