#version 120
// Hands the fixed-function position and colour on unchanged, so every picture looks as it would
// without a program.
void main() {
    gl_Position = ftransform();
    gl_FrontColor = gl_Color;
    gl_BackColor = gl_Color;
}
