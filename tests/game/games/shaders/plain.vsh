// Position through the engine's matrices; the vertex colour goes on.
attribute vec3 in_Position;
attribute vec4 in_Colour;
uniform mat4 tw_Matrices[5];
varying vec4 v_colour;
void main()
{
    gl_Position = tw_Matrices[4] * vec4(in_Position, 1.0);
    v_colour = in_Colour;
}
