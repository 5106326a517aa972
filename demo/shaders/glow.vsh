// The sun's glow: position through the engine's matrices, the vertex colour
// and the distance from the sun's centre passed on.
attribute vec3 in_Position;
attribute vec4 in_Colour;
uniform mat4 tw_Matrices[5];
uniform vec2 u_centre;
varying vec4 v_colour;
varying float v_distance;
void main()
{
    gl_Position = tw_Matrices[4] * vec4(in_Position, 1.0);
    v_colour = in_Colour;
    v_distance = length(in_Position.xy - u_centre);
}
