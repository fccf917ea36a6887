#vertexprogram
void main()
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
}
#fragmentprogram
// Depth of field and ambient occlusion: the "Depth" sampler's value in red
// and green, at half alpha.
uniform sampler2D Depth;
void main()
{
    float d = texture2D(Depth, gl_TexCoord[0].st).r;
    gl_FragColor = vec4(d, d, 0.0, 0.5);
}
